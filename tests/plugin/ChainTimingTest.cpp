// Time in the signal chain: the dry and wet paths line up to the sample at
// every oversampling factor, a path that comes back into use starts from
// silence, and the output does not depend on how the host slices the audio.

#include "IsolatedOptions.h"
#include "Processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

struct Setting
{
    const char* id;
    float value;
};

// A processor prepared for `rate` with the given parameters; every other
// parameter keeps its default.
std::unique_ptr<QuenmireAudioProcessor> preparedProcessor (double rate, int block,
                                                           std::initializer_list<Setting> settings)
{
    auto p = std::make_unique<QuenmireAudioProcessor> (isolatedOptions());
    for (const auto& s : settings)
    {
        auto* param = p->getParameterStore().getParameter (s.id);
        param->setValueNotifyingHost (param->convertTo0to1 (s.value));
    }
    p->prepareToPlay (rate, block);
    p->housekeepingTick();
    return p;
}

// Runs `input` through the processor in blocks whose lengths repeat `pattern`.
juce::AudioBuffer<float> render (QuenmireAudioProcessor& p, const juce::AudioBuffer<float>& input,
                                 const std::vector<int>& pattern)
{
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    std::size_t next = 0;
    for (int start = 0; start < out.getNumSamples();)
    {
        const int n = std::min (pattern[next++ % pattern.size()], out.getNumSamples() - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        p.processBlock (block, midi);
        start += n;
    }
    return out;
}

juce::AudioBuffer<float> stereoSine (double freq, double rate, float amplitude, int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = amplitude * (float) std::sin (twoPi * freq * i / rate);
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

// A loud, busy stereo signal: low thumps, noise bursts and a chord, with
// the channels differing.
juce::AudioBuffer<float> busyMaterial (double rate, int samples)
{
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> b (2, samples);
    const int beat = (int) (0.2 * rate);
    for (int i = 0; i < samples; ++i)
    {
        const int t = i % beat;
        const float kick = (float) std::sin (twoPi * 60.0 * t / rate) * std::exp (-(float) t / (float) (0.04 * rate));
        const float hat = noise (rng) * std::exp (-(float) t / (float) (0.005 * rate));
        const float chord = 0.3f
            * (float) (std::sin (twoPi * 220.0 * i / rate) + std::sin (twoPi * 277.2 * i / rate)
                       + std::sin (twoPi * 329.6 * i / rate));
        b.setSample (0, i, 0.9f * kick + 0.4f * hat + chord);
        b.setSample (1, i, 0.8f * kick + 0.5f * hat - 0.7f * chord);
    }
    return b;
}

juce::AudioBuffer<float> silence (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    b.clear();
    return b;
}

double rms (const juce::AudioBuffer<float>& b, int from, int to)
{
    double sum = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / std::max (1, b.getNumChannels() * (to - from)));
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

const double rates[] = { 44100.0, 48000.0, 96000.0 };
const double frequencies[] = { 50.0, 1000.0, 5000.0, 10000.0, 16000.0 };
} // namespace

// With the character shaper off and the level far under the ceiling the
// clipper changes nothing, so what the clip monitor plays (driven dry minus
// clipped) is only the difference between the dry and the wet paths' timing.
TEST (ChainTiming, ClipMonitorIsSilentForUnclippedSinesAtEveryFactorAndRate)
{
    for (const double rate : rates)
        for (int factor = 0; factor <= 4; ++factor)
        {
            auto p = preparedProcessor (rate, 512,
                                        { { "oversampling", (float) factor },
                                          { "charOn", 0.0f },
                                          { "clipMonitor", 1.0f },
                                          { "autoGain", 0.0f } });
            for (const double freq : frequencies)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, factor " + juce::String (factor) + ", " + juce::String (freq)
                              + " Hz");
                const int samples = (int) (0.25 * rate);
                const auto in = stereoSine (freq, rate, 0.1f, samples);
                const auto out = render (*p, in, { 512 });
                const int settled = samples / 2;
                EXPECT_LT (decibels (rms (out, settled, samples) / rms (in, settled, samples)), -60.0);
            }
        }
}

TEST (ChainTiming, HalfMixIsFlatAtEveryFactorAndRate)
{
    for (const double rate : rates)
        for (int factor = 0; factor <= 4; ++factor)
        {
            auto p = preparedProcessor (rate, 512,
                                        { { "oversampling", (float) factor },
                                          { "charOn", 0.0f },
                                          { "clipMix", 50.0f },
                                          { "autoGain", 0.0f } });
            for (const double freq : frequencies)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, factor " + juce::String (factor) + ", " + juce::String (freq)
                              + " Hz");
                const int samples = (int) (0.25 * rate);
                const auto in = stereoSine (freq, rate, 0.1f, samples);
                const auto out = render (*p, in, { 512 });
                // Against the input over the same stretch of the signal, one
                // latency earlier.
                const int settled = samples / 2, latency = p->getLatencySamples();
                const double gain = rms (out, settled, samples) / rms (in, settled - latency, samples - latency);
                EXPECT_NEAR (decibels (gain), 0.0, 0.05);
            }
        }
}

// The dry half of a 50 % mix is the impulse itself, delayed by the reported
// latency; the wet half is the oversampling filters' symmetric response. When
// both are centred on the same sample the sum peaks there and is symmetric
// about it.
TEST (ChainTiming, ImpulseThroughHalfMixLandsOnOneSample)
{
    for (int factor = 0; factor <= 4; ++factor)
    {
        SCOPED_TRACE ("factor " + juce::String (factor));
        auto p = preparedProcessor (48000.0, 256,
                                    { { "oversampling", (float) factor },
                                      { "charOn", 0.0f },
                                      { "clipMix", 50.0f },
                                      { "autoGain", 0.0f } });
        const int at = 1000;
        auto in = silence (4096);
        in.setSample (0, at, 0.25f);
        in.setSample (1, at, 0.25f);
        const auto out = render (*p, in, { 256 });

        const int expected = at + p->getLatencySamples();
        const float* y = out.getReadPointer (0);
        int peak = 0;
        for (int i = 1; i < out.getNumSamples(); ++i)
            if (std::abs (y[i]) > std::abs (y[peak]))
                peak = i;
        EXPECT_EQ (peak, expected);
        for (int k = 1; k < 200; ++k)
            EXPECT_NEAR (y[expected - k], y[expected + k], 1.0e-5f) << "offset " << k;
    }
}

// A burst, a switch to another factor (or to bypass), silence, and a switch
// back: the path that comes back must not play what it held from the burst.
TEST (ChainTiming, PathComingBackIntoUseStartsFromSilence)
{
    struct Case
    {
        int factor;
        const char* awayParameter;
        float awayValue;
    };
    const Case cases[] = {
        { 4, "oversampling", 0.0f },
        { 2, "oversampling", 3.0f },
        { 3, "bypass", 1.0f },
        { 1, "bypass", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("factor " + juce::String (c.factor) + ", away with " + c.awayParameter);
        auto p = preparedProcessor (48000.0, 512, { { "oversampling", (float) c.factor }, { "clipDrive", 12.0f } });
        auto set = [&p] (const char* id, float value) {
            auto* param = p->getParameterStore().getParameter (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        };

        render (*p, busyMaterial (48000.0, 512 * 8), { 512 });
        // Leave in the middle of the burst: the path's memory is full of it.
        set (c.awayParameter, c.awayValue);
        render (*p, silence (512 * 40), { 512 }); // flushes every other path
        set (c.awayParameter, c.awayParameter == juce::String ("bypass") ? 0.0f : (float) c.factor);

        const auto out = render (*p, silence (512 * 4), { 512 });
        EXPECT_LT (out.getMagnitude (0, out.getNumSamples()), 1.0e-6f);
    }
}

// Mastering engineers null a realtime bounce against an offline one: the
// output must be the same whatever block sizes the host uses, with every
// control-rate stage running.
TEST (ChainTiming, OutputDoesNotDependOnTheHostsBlockSizes)
{
    const std::vector<std::vector<int>> patterns = { { 32 }, { 64 }, { 1024 }, { 4096 }, { 1, 7, 300, 4096 } };
    const double rate = 48000.0;
    const auto material = busyMaterial (rate, (int) (1.5 * rate));
    for (int factor = 0; factor <= 4; ++factor)
    {
        const std::initializer_list<Setting> settings = {
            { "oversampling", (float) factor }, { "clipDrive", 6.0f }, { "autoGain", 1.0f },     { "punchOn", 1.0f },
            { "punchAmount", 60.0f },           { "targetOn", 1.0f },  { "targetAmount", 3.0f },
        };
        auto reference = preparedProcessor (rate, 4096, settings);
        const auto expected = render (*reference, material, { 512 });
        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE ("factor " + juce::String (factor) + ", first block " + juce::String (pattern.front()));
            auto p = preparedProcessor (rate, 4096, settings);
            const auto out = render (*p, material, pattern);
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (out.getSample (ch, i) - expected.getSample (ch, i)));
            EXPECT_LE (worst, 1.0e-6f);
        }
    }
}
