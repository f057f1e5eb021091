#pragma once

#include "DSP/HalfBandKernels.h"

#include <vector>

namespace ostra
{
// Linear-phase half-band low-pass for 2x resampling, designed with the
// equiripple method of Zahradnik and Vlcek (the same design, parameters and
// float rounding as the JUCE oversampler's FIR stages, so the detector built
// from it behaves like the framework's). normalisedTransitionWidth is
// relative to the oversampled rate, stopbandDb negative.
std::vector<float> designHalfBandEquiripple (float normalisedTransitionWidth, float stopbandDb);

// Order (taps - 1) of that design, without computing the taps.
int halfBandEquirippleOrder (float normalisedTransitionWidth, float stopbandDb) noexcept;

// Design parameters of 2x stage `index` (0 is the first, at the lowest rate)
// of the framework's FIR oversampler at maximum quality, for its up- and
// down-sampling filters. The first stage's transition is half as wide as the
// others', and each later stage's stop band is 10 dB shallower.
struct HalfBandStageDesign
{
    float widthUp, stopUp, widthDown, stopDown;
};
HalfBandStageDesign frameworkStageDesign (int index) noexcept;

// One 2x up-sampling stage with such a filter: zero stuffing (gain 2) and
// the polyphase FIR, per channel. Its output is delayed by order / 2 samples
// of the higher rate.
class HalfBandUpsampler
{
public:
    // Allocates.
    void prepare (const std::vector<float>& coefficients, int numChannels);
    void reset() noexcept;

    // Writes 2 * numSamples samples to out.
    void process (int channel, const float* in, float* out, int numSamples) noexcept;

    // Preparation picks the widest instruction set the processor runs; this
    // picks another (false, and no change, when it is not available).
    bool useSimdPath (SimdPath path) noexcept;
    SimdPath getSimdPath() const noexcept { return simdPath; }

private:
    // Inputs are taken in pieces of this many samples, appended to the
    // history in a straight line so that each output reads its window
    // without wrapping.
    static constexpr int chunkLength = 256;

    std::vector<float> taps; // the even taps of the first half, times 2
    // Per channel: the last (order / 2) inputs times 2, followed by room for
    // one chunk of new inputs times 2.
    std::vector<float> lines;
    int historyLength = 0; // inputs in one output's window: order / 2 + 1
    int lineLength = 0;
    SimdPath simdPath = SimdPath::portable;
    const HalfBandKernels* kernels = nullptr;
};

// Two such stages in a row (1x -> 2x -> 4x) with the designs of the
// framework's 4x FIR oversampler at maximum quality, so that a peak detector
// built on it sees what that oversampler would produce.
class FourTimesUpsampler
{
public:
    // Allocates.
    void prepare (int numChannels);
    void reset() noexcept;

    // Writes 4 * numSamples samples to out.
    void process (int channel, const float* in, float* out, int numSamples) noexcept;

    // The latency the framework reports for its 4x oversampler at the base
    // rate (fractional): half the up and down filter orders of each stage at
    // that stage's rate. The down filters are never run here, but count.
    static double frameworkLatency() noexcept;

private:
    static constexpr int chunkLength = 256;

    HalfBandUpsampler first, second;
    std::vector<float> between; // one chunk at 2x
};
} // namespace ostra
