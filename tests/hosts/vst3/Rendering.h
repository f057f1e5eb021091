#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

// Signals and block-wise rendering through a hosted instance.
namespace hosttest
{
inline juce::AudioBuffer<float> makeSignal (int channels, int samples, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, f (c, i));
    return b;
}

// A sine with a slow amplitude swell and a different pitch per channel.
inline juce::AudioBuffer<float> testSignal (double rate, int samples, float peak)
{
    return makeSignal (2, samples, [rate, samples, peak] (int c, int i) {
        const double t = i / rate;
        const double swell = 0.4 + 0.6 * std::sin (juce::MathConstants<double>::pi * i / samples);
        return (float) (peak * swell * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 55.0 * c) * t));
    });
}

// Runs `in` through the plug-in in blocks of `blockSize`.
inline juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& in,
                                        int blockSize)
{
    juce::AudioBuffer<float> out (in);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, out.getNumSamples() - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        plugin.processBlock (block, midi);
    }
    return out;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

inline float peakOf (const juce::AudioBuffer<float>& b, int from = 0)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < b.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (b.getSample (c, i)));
    return peak;
}

// The largest |out[i] - in[i - delay]| from sample `from` (at least `delay`) on.
inline float delayedDifference (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay,
                                int from = 0)
{
    float worst = 0.0f;
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int i = std::max (delay, from); i < out.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (out.getSample (c, i) - in.getSample (c, i - delay)));
    return worst;
}
} // namespace hosttest
