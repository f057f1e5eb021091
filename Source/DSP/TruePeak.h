#pragma once

#include "DSP/HalfBandFilter.h"
#include "DSP/SlidingMinimum.h"

#include <array>
#include <atomic>
#include <vector>

namespace ostra
{
// The chain's last stage: a fixed delay, a look-ahead gain that falls ahead
// of peaks above the ceiling, and a final hard clamp to the ceiling. With the
// detector on, peaks are measured on a 4x up-sampled copy, so inter-sample
// peaks count. Keeps the highest detector level for the true-peak meter.
class TruePeak
{
public:
    TruePeak();

    // Allocates: the detector's filters, the delay lines, the windows and
    // per-block lists for blocks of up to maxBlockSize samples. Then resets.
    void prepare (double sampleRate, int numChannels, int maxBlockSize);

    void reset() noexcept;

    // Processes up to two channels in place. Blocks longer than the prepared
    // maximum are taken in pieces of that size. Does nothing before prepare.
    void process (float* const* channels, int numChannels, int numSamples,
                  float ceiling, float releaseMs, bool detectorOn, float link) noexcept;

    // Total delay in samples: the detector's latency (rounded up) plus the
    // look-ahead. Safe to read from any thread.
    int getLatency() const noexcept { return latency.load (std::memory_order_relaxed); }
    int getLookahead() const noexcept { return lookahead; }

    // Highest detector level since the last take, linear.
    float getHeldLevel() const noexcept { return heldLevel; }
    // Returns the held level and clears it.
    float takeHeldLevel() noexcept;

    // The detector's latency at the base rate (fractional), as the
    // framework's 4x half-band oversampler reports it.
    static double detectorLatency() noexcept;

private:
    void processChunk (float* const* channels, int numChannels, int numSamples,
                       float c, float releaseCoefficient, bool detectorOn, float link) noexcept;
    void detect (float* const* channels, int numChannels, int numSamples, bool detectorOn) noexcept;

    static constexpr int maxChannels = 2;

    double sampleRate = 44100.0;
    int maxBlock = 0;
    int lookahead = 66;
    std::atomic<int> latency { 126 };
    bool prepared = false;

    FourTimesUpsampler upsampler;
    std::vector<float> upsampled; // one block at 4x
    // Per channel: the last `latency` inputs, then room for one block; the
    // delayed block is the line's first samples.
    std::array<std::vector<float>, maxChannels> delayLines;
    // Per channel: detector levels, turned into gain limits in place, then
    // the window minima.
    std::array<std::vector<float>, maxChannels> levels;
    std::array<SlidingMinimum, maxChannels> windows;
    std::array<float, maxChannels> gains { 1.0f, 1.0f };
    float heldLevel = 0.0f;
};
} // namespace ostra
