#pragma once

#include "DSP/HalfBandKernels.h"

#include <array>
#include <vector>

namespace ostra
{
// 2x, 4x, 8x or 16x oversampling for one or two channels: a cascade of 2x
// stages, each a linear-phase half-band FIR up-sampler (zero stuffing, gain
// 2) and a matching down-sampler, with the equiripple designs of the
// framework's FIR oversampler at maximum quality. Up-sampling fills an
// internal buffer that the caller may change in place; down-sampling reads
// it back to the base rate.
class Oversampler
{
public:
    static constexpr int maxStages = 4;
    static constexpr int maxChannels = 2;

    // Allocates: filters for numStages stages (1 to 4, factor 2^numStages),
    // memory for numChannels (1 or 2) and buffers for blocks of up to
    // maximumBlock base-rate samples. Picks the widest instruction set the
    // processor runs, then resets.
    void prepare (int numStages, int numChannels, int maximumBlock);

    // Clears all filter memory and the buffers.
    void reset() noexcept;

    int getFactor() const noexcept { return 1 << numStages; }
    int getNumChannels() const noexcept { return numChannels; }
    int getMaximumBlock() const noexcept { return maximumBlock; }

    // The delay of up- then down-sampling at the base rate, fractional: for
    // every stage, half the orders of its two filters, at that stage's rate.
    double getLatencyInSamples() const noexcept { return latency; }

    // Up-samples numSamples (at most the prepared maximum) samples of each of
    // numChannels (at most the prepared count) channels. Returns one pointer
    // per channel to factor * numSamples samples, which stay valid until the
    // next preparation and may be changed in place. Longer blocks are cut to
    // the prepared maximum (the caller takes them in pieces); before the
    // first preparation nothing is done and the pointers are null.
    const std::array<float*, maxChannels>& upsample (const float* const* input, int numChannels,
                                                     int numSamples) noexcept;

    // The internal buffer, as `upsample` returns it, without up-sampling
    // anything: a signal made at the high rate can be written into it and
    // down-sampled.
    const std::array<float*, maxChannels>& highRateBuffer() const noexcept { return result; }

    // Down-samples the internal buffer's factor * numSamples samples per
    // channel into numSamples samples of each of numChannels channels.
    void downsample (float* const* output, int numChannels, int numSamples) noexcept;

    // Runs the filters with the loops of `path` until the next preparation;
    // false (and no change) when that path is not available here. The paths
    // differ only in rounding.
    bool useSimdPath (SimdPath path) noexcept;
    SimdPath getSimdPath() const noexcept { return simdPath; }

private:
    // One 2x stage. The histories are double-length rings: every input is
    // written at its slot and again one ring length later, so that any
    // window of up to a ring's length can be read straight. Each chunk of
    // inputs is written first, then all of its outputs are computed.
    struct Stage
    {
        std::vector<float> upTaps;   // the distinct non-zero taps, times 2 (the gain of zero stuffing)
        std::vector<float> downTaps; // the same for the down filter
        float downCentre = 0.5f;
        int upChunk = 0, downChunk = 0;           // inputs per chunk, at the lower rate
        int upRingLength = 0, downRingLength = 0; // slots; each ring is twice as long (plus reading room)

        struct Channel
        {
            std::vector<float> upRing, downEvenRing, downOddRing;
            int upPosition = 0, downPosition = 0;
            std::vector<float> output; // this stage's up-sampled block
        };
        std::array<Channel, maxChannels> channels;
    };

    void upStage (Stage& stage, Stage::Channel& channel, const float* in, float* out, int numIn) const noexcept;
    void downStage (Stage& stage, Stage::Channel& channel, const float* in, float* out, int numOut) const noexcept;

    std::array<Stage, maxStages> stages;
    std::array<float*, maxChannels> result {};
    int numStages = 1;
    int numChannels = 0;
    int maximumBlock = 0;
    double latency = 0.0;
    SimdPath simdPath = SimdPath::portable;
    const HalfBandKernels* kernels = nullptr;
};
} // namespace ostra
