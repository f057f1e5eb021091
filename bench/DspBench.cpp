// Stage-level realtime factors (seconds of audio per CPU second) on 48 kHz
// stereo noise that clips by about 6 dB, in 512-sample blocks: the
// framework's oversampler alone and ours next to it, the clipper at each factor with default
// settings, and the true-peak stage. They show where the chain's time goes.

#include "DSP/Clipper.h"
#include "DSP/Oversampler.h"
#include "DSP/TruePeak.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::normal_distribution<float> d (0.0f, 0.7f);
    std::vector<float> v (static_cast<size_t> (n));
    for (auto& x : v)
        x = d (gen);
    return v;
}

void reportRealtime (benchmark::State& state, std::int64_t baseSamples)
{
    state.counters["x_realtime"] = benchmark::Counter ((double) baseSamples / rate, benchmark::Counter::kIsRate);
}

// Up and down through juce::dsp::Oversampling as the processor sets it up,
// nothing in between: the floor under the oversampled chain.
void BM_FrameworkOversampling (benchmark::State& state)
{
    const auto stages = (size_t) state.range (0);
    juce::dsp::Oversampling<float> os (2, stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true,
                                       false);
    os.initProcessing (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto l = noise (blockSize, 1), r = noise (blockSize, 2);
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, l.data(), blockSize);
        buffer.copyFrom (1, 0, r.data(), blockSize);
        juce::dsp::AudioBlock<float> block (buffer);
        os.processSamplesUp (block);
        os.processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        samples += blockSize;
    }
    reportRealtime (state, samples);
}

// The same through our own half-band oversampler: range(0) stages (factor
// 2^range(0)); range(1) 0 forces the SSE2 baseline, 1 keeps the widest
// instruction set this processor runs. The label names the one used.
void BM_Oversampler (benchmark::State& state)
{
    ostra::Oversampler os;
    os.prepare ((int) state.range (0), 2, blockSize);
    if (state.range (1) == 0 && ! os.useSimdPath (ostra::SimdPath::sse2))
    {
        state.SkipWithError ("no SSE2 path here");
        return;
    }
    state.SetLabel (os.getSimdPath() == ostra::SimdPath::avx2Fma    ? "avx2Fma"
                        : os.getSimdPath() == ostra::SimdPath::sse2 ? "sse2"
                                                                    : "portable");
    const auto l = noise (blockSize, 1), r = noise (blockSize, 2);
    std::vector<float> x0 (l), x1 (r);
    const float* in[] = { x0.data(), x1.data() };
    float* out[] = { x0.data(), x1.data() };
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        std::copy (l.begin(), l.end(), x0.begin());
        std::copy (r.begin(), r.end(), x1.begin());
        os.upsample (in, 2, blockSize);
        os.downsample (out, 2, blockSize);
        benchmark::DoNotOptimize (x0[0]);
        samples += blockSize;
    }
    reportRealtime (state, samples);
}

// The clipper at default settings (softness 25 %, colour 25 %, stereo link
// 100 %, chaos off) on 2^k times oversampled blocks.
void BM_ClipBlock (benchmark::State& state)
{
    const int factor = 1 << state.range (0);
    const int n = blockSize * factor;
    ostra::Clipper clipper;
    clipper.prepare (rate);
    clipper.setWorkingRate (rate * factor);
    ostra::Clipper::Settings settings;
    settings.ceiling = 0.966f;
    settings.softness = 0.25f;
    settings.color = 0.25f;
    const std::vector<float> ramp (blockSize, 1.4f);
    const auto l = noise (n, 3), r = noise (n, 4);
    std::vector<float> x0 (l), x1 (r);
    float* channels[] = { x0.data(), x1.data() };
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        std::copy (l.begin(), l.end(), x0.begin());
        std::copy (r.begin(), r.end(), x1.begin());
        float gr[2] = { 0.0f, 0.0f };
        ostra::clipBlock (clipper, channels, 2, n, factor, settings, ramp.data(), 1.0f, gr);
        benchmark::DoNotOptimize (x0[0]);
        samples += blockSize;
    }
    reportRealtime (state, samples);
}

// The true-peak stage with its 4x detector on (range 1) or off (range 0).
void BM_TruePeak (benchmark::State& state)
{
    ostra::TruePeak truePeak;
    truePeak.prepare (rate, 2, blockSize);
    const auto l = noise (blockSize, 5), r = noise (blockSize, 6);
    std::vector<float> x0 (l), x1 (r);
    float* channels[] = { x0.data(), x1.data() };
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        std::copy (l.begin(), l.end(), x0.begin());
        std::copy (r.begin(), r.end(), x1.begin());
        truePeak.process (channels, 2, blockSize, 0.966f, 120.0f, state.range (0) != 0, 1.0f);
        benchmark::DoNotOptimize (x0[0]);
        samples += blockSize;
    }
    reportRealtime (state, samples);
}
} // namespace

BENCHMARK (BM_FrameworkOversampling)->DenseRange (1, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Oversampler)->ArgsProduct ({ { 1, 2, 3, 4 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ClipBlock)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TruePeak)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
