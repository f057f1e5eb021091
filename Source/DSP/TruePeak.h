#pragma once

#include "DSP/HalfBandFilter.h"
#include "DSP/SlidingMinimum.h"
#include "DSP/TruePeakKernels.h"
#include "DSP/TruePeakMeter.h"

#include <array>
#include <atomic>
#include <vector>

namespace ostra
{
// The chain's last stage: a fixed delay, a look-ahead gain that reaches the
// needed reduction by the time a peak leaves, and a final clamp to the
// ceiling as a safety net. With the detector on, the levels include the
// peaks between the samples (a 4x up-sampled copy with the peak between its
// points estimated, and the 4x interpolation of BS.1770, plus a margin for
// the top of the band, where a few dozen samples of look-ahead cannot tell a
// tone from its mirror image), so the waveform that leaves stays under the
// ceiling, not just its samples. Also measures
// the true peak of what it lets out.
//
// The gain: each sample's needed gain (ceiling over level, at most 1) is
// spread to the samples around it, held as a minimum over the look-ahead,
// released by a one-pole, and smoothed by a moving average as long as the
// look-ahead. Every gain the average takes in is at or below the needed gain
// of a peak within the look-ahead, so the gain arrives at that value when
// the peak leaves, and stays there for the samples around it, without a step.
class TruePeak
{
public:
    // Picks the widest instruction set the processor runs.
    TruePeak();

    // Uses another instruction set for the detector and the meter (false,
    // and no change, when it is not available). Preparation keeps it. Wider
    // sets may round the detector's filters differently (fused
    // multiply-adds), nothing else.
    bool useSimdPath (SimdPath path) noexcept;
    SimdPath getSimdPath() const noexcept { return simdPath; }

    // Allocates: the detector's filters, the delay lines, the windows and
    // per-block lists for blocks of up to maxBlockSize samples. Then resets.
    void prepare (double sampleRate, int numChannels, int maxBlockSize);

    void reset() noexcept;

    // Processes up to two channels in place. Blocks longer than the prepared
    // maximum are taken in pieces of that size. Does nothing before prepare.
    // Whatever the input (huge, infinite or NaN), the output is finite and
    // within the ceiling.
    void process (float* const* channels, int numChannels, int numSamples, float ceiling, float releaseMs,
                  bool detectorOn, float link) noexcept;

    // Runs the stage as process() does, so that its detector, gains and
    // meter follow the signal, but lets the input out unchanged, only
    // delayed by the stage's latency: a bypass that stays aligned with the
    // processed path and, when processing resumes, meets the samples already
    // on their way with the gains they need. Samples that came in through
    // process() are still limited when they leave.
    void passThrough (float* const* channels, int numChannels, int numSamples, float ceiling, float releaseMs,
                      bool detectorOn, float link) noexcept;

    // Total delay in samples: the detector's latency (rounded up) plus the
    // look-ahead. Safe to read from any thread.
    int getLatency() const noexcept { return latency.load (std::memory_order_relaxed); }
    int getLookahead() const noexcept { return lookahead; }

    // The highest true peak (BS.1770, 4x) of the stage's output since the
    // last take, linear.
    float getHeldLevel() const noexcept { return outputMeter.getHeldLevel(); }
    // Returns that level and clears it.
    float takeHeldLevel() noexcept { return outputMeter.takeHeldLevel(); }

    // The largest factor by which a sample stood above the ceiling before
    // the final clamp since the last take (1 when the clamp had nothing to
    // do), and clears it. The gain should leave the clamp idle; a ceiling
    // lowered while samples are on their way out is the usual exception.
    float takeClampExcess() noexcept;

    // The detector's latency at the base rate (fractional), as the
    // framework's 4x half-band oversampler reports it.
    static double detectorLatency() noexcept;

private:
    void run (float* const* channels, int numChannels, int numSamples, float ceiling, float releaseMs, bool detectorOn,
              float link, bool applyGains) noexcept;
    void processChunk (float* const* channels, int numChannels, int numSamples, float c, float releaseCoefficient,
                       bool detectorOn, float link, bool applyGains) noexcept;
    void detect (int numChannels, int numSamples, bool detectorOn) noexcept;
    void upsampledLevels (int channel, const float* input, int numSamples, float* levels) noexcept;
    void upsample (int channel, const float* input, float* output, int numSamples) noexcept;
    void warmUpDetector (int numChannels) noexcept;
    void smoothGains (int numChannels, int numSamples, float releaseCoefficient) noexcept;

    static constexpr int maxChannels = 2;
    // Points of the 4x copy kept from the previous block for the estimate
    // between points.
    static constexpr int upsampledHistory = 8;

    double sampleRate = 44100.0;
    int maxBlock = 0;
    int lookahead = 66;
    std::atomic<int> latency { 126 };
    bool prepared = false;

    // Where the detector's levels sit in time (see prepare): the level that
    // arrives with input sample T belongs to input sample T - levelDelay.
    int levelDelay = 36;
    int upsampledOffset = -1;
    int bs1770Offset = 30;
    // How long the finished gains wait before they meet their samples.
    int gainDelay = 17;
    // Whether the 4x detector has seen every input so far.
    bool detectorCurrent = true;

    // The detector's two 2x stages: the first keeps the band flat to 0.48
    // of the sample rate, so peaks made of the highest frequencies count;
    // above that the top band's margin takes over.
    HalfBandUpsampler firstStage, secondStage;
    std::vector<float> between;   // one piece at 2x
    std::vector<float> upsampled; // history, then one block at 4x
    std::vector<float> estimates; // magnitudes, then estimates, of one block at 4x
    std::vector<float> bs1770;    // per sample of one block
    std::array<std::array<float, upsampledHistory>, maxChannels> upsampledTails {};
    // Per channel: lineHistory older inputs (for the top band's margin), the
    // last `latency` inputs, then room for one block; the delayed block
    // starts after the older inputs.
    static constexpr int lineHistory = topBandHold + topBandHalfLength;
    std::array<std::vector<float>, maxChannels> delayLines;
    std::vector<float> topBandTaps;
    std::vector<float> topBand; // one block's band-passed top, with its hold before and reach after
    // Per channel: detector levels, turned into needed gains in place, then
    // the held minima.
    std::array<std::vector<float>, maxChannels> levels;
    std::array<SlidingMinimum, maxChannels> windows;
    // Per channel: the last `lookahead` released gains, then one block.
    std::array<std::vector<float>, maxChannels> released;
    // Per channel: the last `gainDelay` smoothed gains, then one block.
    std::array<std::vector<float>, maxChannels> gainLines;
    TruePeakMeter outputMeter;
    float clampExcess = 1.0f;
    // How many of the samples in the delay lines came in through process()
    // and are still to be limited.
    int limitedInLine = 0;
    SimdPath simdPath = SimdPath::portable;
    const TruePeakKernels* kernels = nullptr;
};
} // namespace ostra
