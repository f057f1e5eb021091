// Realtime factor of the whole processor (seconds of audio per CPU second)
// on 48 kHz stereo music-like material that clips by about 6 dB.

#include "Processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int materialSeconds = 4;

// Pink-ish noise with kick and snare transients, peaking around +6 dBFS so
// the default ceiling clips it by about 6 dB.
juce::AudioBuffer<float> makeMaterial()
{
    const int n = (int) rate * materialSeconds;
    juce::AudioBuffer<float> b (2, n);
    std::mt19937 rng (42);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    float lp[2] = { 0.0f, 0.0f };
    for (int i = 0; i < n; ++i)
    {
        const int beat = i % (int) (rate / 2);
        const float kick = std::exp (-(float) beat / 2400.0f)
            * std::sin (2.0f * 3.14159265f * 50.0f * (float) beat / (float) rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            lp[ch] += 0.05f * (noise (rng) - lp[ch]);
            const float snare = (i % (int) rate) > (int) (rate / 2) ? noise (rng) * std::exp (-(float) (beat) / 1200.0f)
                                                                    : 0.0f;
            b.setSample (ch, i, 0.6f * lp[ch] * 3.0f + 1.3f * kick + 0.6f * snare);
        }
    }
    b.applyGain (2.0f / b.getMagnitude (0, n));
    return b;
}

void setParameter (QuenmireAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameterStore().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void runChain (benchmark::State& state, bool withPunchAndTarget)
{
    juce::ScopedJuceInitialiser_GUI juce;
    QuenmireAudioProcessor processor;
    setParameter (processor, "oversampling", (float) state.range (0));
    if (withPunchAndTarget)
    {
        setParameter (processor, "punchAmount", 50.0f);
        setParameter (processor, "targetOn", 1.0f);
    }
    processor.prepareToPlay (rate, blockSize);

    const auto material = makeMaterial();
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    std::int64_t samples = 0;

    for (auto _ : state)
    {
        if (position + blockSize > material.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, material, ch, position, blockSize);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        position += blockSize;
        samples += blockSize;
    }

    state.counters["x_realtime"] = benchmark::Counter ((double) samples / rate, benchmark::Counter::kIsRate);
    state.SetLabel (processor.getParameterStore().getParameter ("oversampling")->getCurrentValueAsText().toStdString());
}

void BM_Chain (benchmark::State& state)
{
    runChain (state, false);
}
void BM_ChainPunchAndTarget (benchmark::State& state)
{
    runChain (state, true);
}
} // namespace

BENCHMARK (BM_Chain)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainPunchAndTarget)->Arg (0)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
