#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace ostra
{
// The next n values of a linear smoother, one per sample.
inline void fillRamp (juce::LinearSmoothedValue<float>& smoother, float* ramp, int n) noexcept
{
    if (! smoother.isSmoothing())
    {
        std::fill (ramp, ramp + n, smoother.getTargetValue());
        return;
    }
    // A local copy steps through the values: the smoother's own members
    // could be aliased by the ramp's stores, which would keep each value in
    // memory until the next sample reads it back.
    auto local = smoother;
    for (int i = 0; i < n; ++i)
        ramp[i] = local.getNextValue();
    smoother = local;
}

// Multiplies every channel by the ramp, sample by sample.
inline void applyRamp (float* const* channels, int numChannels, const float* ramp, int n) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* x = channels[ch];
        for (int i = 0; i < n; ++i)
            x[i] *= ramp[i];
    }
}

// Moves a smoother towards `target` over the next n samples and multiplies
// every channel by it. `scratch` holds at least n floats.
inline void applySmoothedGain (juce::LinearSmoothedValue<float>& smoother, float target, float* const* channels,
                               int numChannels, int n, float* scratch) noexcept
{
    smoother.setTargetValue (target);
    if (! smoother.isSmoothing() && juce::exactlyEqual (smoother.getTargetValue(), 1.0f))
        return;
    fillRamp (smoother, scratch, n);
    applyRamp (channels, numChannels, scratch, n);
}
} // namespace ostra
