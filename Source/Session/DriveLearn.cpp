#include "Session/DriveLearn.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostra
{
void DriveLearn::restartSum() noexcept
{
    learnSum.store (0.0, std::memory_order_relaxed);
    learnBlocks.store (0, std::memory_order_relaxed);
}

void DriveLearn::begin (Completion newCompletion)
{
    cancel();
    learnSum.store (0.0, std::memory_order_relaxed);
    learnBlocks.store (0, std::memory_order_relaxed);
    completion = std::move (newCompletion);
    learnCountdown = ticksToAnswer;
}

void DriveLearn::cancel()
{
    // Taken out before calling: the completion may start a new learn.
    auto pending = std::exchange (completion, nullptr);
    learnBlocks.store (-1, std::memory_order_relaxed);
    learnCountdown = 0;
    if (pending)
        pending (-1.0f);
}

void DriveLearn::abandon()
{
    completion = nullptr;
    learnBlocks.store (-1, std::memory_order_relaxed);
    learnCountdown = 0;
}

void DriveLearn::tick (float targetAmountDb)
{
    if (! completion)
        return;

    if (learnCountdown-- > 1)
        return;

    const auto target = std::isfinite (targetAmountDb) ? targetAmountDb : 1.0f;
    const auto s = suggestion (learnSum.load (std::memory_order_relaxed), learnBlocks.load (std::memory_order_relaxed),
                               target);

    auto pending = std::exchange (completion, nullptr);
    learnBlocks.store (-1, std::memory_order_relaxed);
    pending (s);
}

float DriveLearn::suggestion (double sum, int blocks, float targetAmountDb) noexcept
{
    if (blocks < 1)
        return -1.0f;
    const auto s = (double) targetAmountDb - sum / blocks;
    return (float) std::clamp (s, 0.0, 24.0);
}
} // namespace ostra
