#pragma once

#include <atomic>
#include <functional>

namespace ostra
{
// The drive learn: for a fixed number of housekeeping ticks it averages the
// clip reduction the audio thread reports per block, then offers
// "target - average" (0..24 dB) as a drive.
//
// Threads: addBlock() runs on the audio thread and never locks or
// allocates; everything else runs on the message thread.
class DriveLearn
{
public:
    using Completion = std::function<void (float)>; // below 0 means no suggestion

    static constexpr int ticksToAnswer = 100;

    // Audio thread, once per processed (not bypassed) block: adds the
    // block's clip reduction in dB while blocks are being summed.
    void addBlock (float clipDb) noexcept
    {
        // Claim the block first: a stop (-1) that lands in between is never
        // undone, and a restart loses at most this one block.
        auto blocks = learnBlocks.load (std::memory_order_relaxed);
        while (blocks >= 0 && ! learnBlocks.compare_exchange_weak (blocks, blocks + 1, std::memory_order_relaxed))
        {}
        if (blocks >= 0)
            learnSum.fetch_add ((double) clipDb, std::memory_order_relaxed);
    }

    // Preparation and reset: start summing from zero (harmless when no learn
    // runs; a running learn restarts its average).
    void restartSum() noexcept;

    // Starts a learn, first answering a running one with nothing.
    void begin (Completion completion);

    // Stops a running learn and answers it with nothing; harmless when idle.
    void cancel();

    // Stops a running learn and drops its completion without calling it, for
    // when whoever is waiting for the answer has gone.
    void abandon();

    // One housekeeping tick; on the last one the completion is called with
    // the suggestion for `targetAmountDb` (1 dB when it is not finite).
    void tick (float targetAmountDb);

    bool isRunning() const noexcept { return static_cast<bool> (completion); }

    // Target minus average, kept in 0..24; -1 when no block was measured.
    static float suggestion (double sum, int blocks, float targetAmountDb) noexcept;

    double getSum() const noexcept { return learnSum.load (std::memory_order_relaxed); }
    int getBlocks() const noexcept { return learnBlocks.load (std::memory_order_relaxed); }

private:
    std::atomic<double> learnSum { 0.0 };
    std::atomic<int> learnBlocks { -1 }; // -1: not summing
    int learnCountdown = 0;
    Completion completion;

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
};
} // namespace ostra
