#pragma once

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

private:
    std::vector<float> taps;    // the even taps of the first half, then the centre tap
    std::vector<float> history; // per channel, the last (order / 2 + 1) inputs times 2
    int historyLength = 0;
};
} // namespace ostra
