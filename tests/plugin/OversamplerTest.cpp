// Our half-band oversampler against the framework's FIR oversampler at
// maximum quality, the one the chain has used so far: at every factor and on
// every instruction set this processor runs, up-sampling and up- then
// down-sampling (with a clipper's worth of distortion in between) must give
// the framework's samples, block after block of changing length.

#include "DSP/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
using FrameworkOversampling = juce::dsp::Oversampling<float>;
using ostra::SimdPath;

constexpr int maxBlock = 512;
constexpr double rate = 48000.0;

// Block lengths that cross the oversampler's internal chunks in every way:
// full blocks, single samples, odd lengths, lengths just off a vector width.
constexpr int blockLengths[] = { 512, 1, 300, 512, 17, 257, 64, 511, 3, 128, 33, 512, 2, 255, 449 };

struct Stereo
{
    std::vector<float> channel[2];
};

// Uniform noise with a loud spike every 97 samples.
Stereo randomSignal (int length)
{
    std::mt19937 gen (11);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    Stereo s;
    for (auto& c : s.channel)
    {
        c.resize (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            c[static_cast<size_t> (i)] = d (gen) * (i % 97 == 0 ? 4.0f : 1.0f);
    }
    return s;
}

// A bass note and a chord struck every quarter second with decaying
// envelopes, and short bursts of noise like a hi-hat; a little different on
// the two sides.
Stereo musicLikeSignal (int length)
{
    constexpr double twoPi = 6.283185307179586;
    std::mt19937 gen (5);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    Stereo s;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& c = s.channel[ch];
        c.resize (static_cast<size_t> (length));
        const double detune = 1.0 + 0.002 * ch;
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double sinceHit = std::fmod (t, 0.25);
            const double bass = 0.9 * std::exp (-sinceHit * 8.0) * std::sin (twoPi * 55.0 * detune * t);
            double chord = 0.0;
            for (const double f : { 220.0, 277.18, 329.63, 440.0 })
                for (int h = 1; h <= 5; ++h)
                    chord += std::sin (twoPi * f * h * detune * t + h) / (h * h);
            chord *= 0.15 * std::exp (-sinceHit * 3.0);
            const double hat = std::fmod (t, 0.125) < 0.01 ? 0.4 * d (gen) : 0.0;
            c[static_cast<size_t> (i)] = static_cast<float> (bass + chord + hat);
        }
    }
    return s;
}

int totalLength()
{
    int n = 0;
    for (const int b : blockLengths)
        n += b;
    return n;
}

// What the clipper does between up and down, to give the down-samplers
// content right up to the top of the oversampled band.
void clipInPlace (float* x, int n, float ceiling)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::clamp (x[i], -ceiling, ceiling);
}

struct Comparison
{
    double largestDifference = 0.0, largestValue = 0.0;
    long compared = 0;

    void add (const float* ours, const float* theirs, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            largestDifference = std::max (largestDifference, std::fabs ((double) ours[i] - (double) theirs[i]));
            largestValue = std::max (largestValue, std::fabs ((double) theirs[i]));
        }
        compared += n;
    }

    double relative() const { return largestDifference / largestValue; }
};

struct Case
{
    int stages;
    SimdPath path;
};

std::string pathName (SimdPath path)
{
    switch (path)
    {
        case SimdPath::portable: return "portable";
        case SimdPath::sse2: return "sse2";
        case SimdPath::avx2Fma: return "avx2Fma";
    }
    return "unknown";
}

void PrintTo (const Case& c, std::ostream* os)
{
    *os << (1 << c.stages) << "x on " << pathName (c.path);
}

class OversamplerAgainstFramework : public testing::TestWithParam<Case>
{};

TEST_P (OversamplerAgainstFramework, UpAndUpDownMatchWithinOnePartPerMillion)
{
    const auto [stages, path] = GetParam();
    if (! ostra::isSimdPathAvailable (path))
        GTEST_SKIP() << pathName (path) << " does not run here";

    const int factor = 1 << stages;
    const int length = totalLength();
    for (const auto& [name, signal] :
         { std::pair { "random", randomSignal (length) }, std::pair { "music-like", musicLikeSignal (length) } })
    {
        SCOPED_TRACE (name);
        FrameworkOversampling reference (2, (size_t) stages, FrameworkOversampling::filterHalfBandFIREquiripple, true,
                                         false);
        reference.initProcessing (maxBlock);
        ostra::Oversampler ours;
        ours.prepare (stages, 2, maxBlock);
        ASSERT_TRUE (ours.useSimdPath (path));
        ASSERT_EQ (ours.getFactor(), factor);
        EXPECT_EQ (ours.getLatencyInSamples(), (double) reference.getLatencyInSamples());

        juce::AudioBuffer<float> theirBlock (2, maxBlock);
        std::vector<float> ourBlock[2] = { std::vector<float> (maxBlock), std::vector<float> (maxBlock) };
        Comparison up, upDown;
        float upPeak = 0.0f;
        int start = 0;
        for (const int n : blockLengths)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* src = signal.channel[ch].data() + start;
                theirBlock.copyFrom (ch, 0, src, n);
                std::copy (src, src + n, ourBlock[ch].begin());
            }

            juce::dsp::AudioBlock<float> block (theirBlock.getArrayOfWritePointers(), 2, (size_t) n);
            auto theirUp = reference.processSamplesUp (block);
            ASSERT_EQ (theirUp.getNumSamples(), (size_t) (factor * n));
            const float* ourInput[2] = { ourBlock[0].data(), ourBlock[1].data() };
            const auto& ourUp = ours.upsample (ourInput, 2, n);

            for (int ch = 0; ch < 2; ++ch)
            {
                float* theirs = theirUp.getChannelPointer ((size_t) ch);
                up.add (ourUp[(size_t) ch], theirs, factor * n);
                for (int i = 0; i < factor * n; ++i)
                    upPeak = std::max (upPeak, std::fabs (theirs[i]));
                clipInPlace (theirs, factor * n, 0.5f);
                clipInPlace (ourUp[(size_t) ch], factor * n, 0.5f);
            }

            reference.processSamplesDown (block);
            float* ourOutput[2] = { ourBlock[0].data(), ourBlock[1].data() };
            ours.downsample (ourOutput, 2, n);
            for (int ch = 0; ch < 2; ++ch)
                upDown.add (ourBlock[ch].data(), theirBlock.getReadPointer (ch), n);
            start += n;
        }

        EXPECT_EQ (up.compared, 2L * factor * length);
        EXPECT_EQ (upDown.compared, 2L * length);
        EXPECT_GT (upPeak, 1.0f);             // loud enough to clip at 0.5
        EXPECT_GT (upDown.largestValue, 0.4); // and the clipped signal came back
        EXPECT_LE (up.relative(), 1.0e-6) << up.largestDifference << " of " << up.largestValue;
        EXPECT_LE (upDown.relative(), 1.0e-6) << upDown.largestDifference << " of " << upDown.largestValue;
    }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const auto path : { SimdPath::portable, SimdPath::sse2, SimdPath::avx2Fma })
        for (int stages = 1; stages <= 4; ++stages)
            cases.push_back ({ stages, path });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (FactorsAndPaths, OversamplerAgainstFramework, testing::ValuesIn (allCases()),
                          [] (const testing::TestParamInfo<Case>& param) {
                              return std::to_string (1 << param.param.stages) + "x_" + pathName (param.param.path);
                          });

// The chain switches factors by switching oversamplers and resets them with
// the processor: after a reset, ours must start from silence as the
// framework's does, whatever either held before.
TEST (OversamplerAgainstFramework, ResetForgetsThePastLikeTheFramework)
{
    constexpr int stages = 3, n = 200;
    FrameworkOversampling reference (2, stages, FrameworkOversampling::filterHalfBandFIREquiripple, true, false);
    reference.initProcessing (maxBlock);
    ostra::Oversampler ours;
    ours.prepare (stages, 2, maxBlock);

    const auto before = randomSignal (n);
    const auto after = musicLikeSignal (n);
    juce::AudioBuffer<float> theirBlock (2, n);
    std::vector<float> ourBlock[2];
    Comparison upDown;
    for (const auto* signal : { &before, &after })
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            theirBlock.copyFrom (ch, 0, signal->channel[ch].data(), n);
            ourBlock[ch] = signal->channel[ch];
        }
        juce::dsp::AudioBlock<float> block (theirBlock);
        reference.processSamplesUp (block);
        reference.processSamplesDown (block);
        const float* in[2] = { ourBlock[0].data(), ourBlock[1].data() };
        ours.upsample (in, 2, n);
        float* out[2] = { ourBlock[0].data(), ourBlock[1].data() };
        ours.downsample (out, 2, n);

        // Only the block after the reset counts: both start from nothing.
        if (signal == &after)
            for (int ch = 0; ch < 2; ++ch)
                upDown.add (ourBlock[ch].data(), theirBlock.getReadPointer (ch), n);
        reference.reset();
        ours.reset();
    }
    EXPECT_GT (upDown.largestValue, 0.1);
    EXPECT_LE (upDown.relative(), 1.0e-6);
}
} // namespace
