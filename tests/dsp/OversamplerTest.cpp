// What the oversampler does to sound, measured from outside: its delay, how
// it passes the audible band, how far it pushes down the images that
// up-sampling creates, that a reset forgets everything, and that every
// instruction set gives the same samples.

#include "DSP/Oversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
using ostra::Oversampler;
using ostra::SimdPath;

constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double rate = 48000.0;
constexpr int maxBlock = 256;

std::vector<float> sine (int n, double frequency, double amplitude)
{
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * i / rate));
    return v;
}

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v (static_cast<size_t> (n));
    for (auto& x : v)
        x = d (gen);
    return v;
}

// Runs one channel through up-sampling (kept in `up`, when given) and back
// down, in blocks of `block` samples; returns the down-sampled signal.
std::vector<float> run (Oversampler& os, const std::vector<float>& in, int block, std::vector<float>* up = nullptr)
{
    const int n = static_cast<int> (in.size());
    const int factor = os.getFactor();
    std::vector<float> out (in.size());
    if (up != nullptr)
        up->assign (static_cast<size_t> (n * factor), 0.0f);
    for (int start = 0; start < n; start += block)
    {
        const int count = std::min (block, n - start);
        const float* src[] = { in.data() + start };
        const float* upsampled = os.upsample (src, 1, count)[0];
        if (up != nullptr)
            std::copy (upsampled, upsampled + factor * count, up->begin() + factor * start);
        float* dst[] = { out.data() + start };
        os.downsample (dst, 1, count);
    }
    return out;
}

// Magnitude of x at `cycles` cycles over its whole length, as the amplitude
// of a sine there.
double amplitudeAt (const float* x, int n, long cycles)
{
    std::complex<double> sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double phase = 2.0 * pi * static_cast<double> ((cycles * i) % n) / n;
        sum += static_cast<double> (x[i]) * std::complex<double> (std::cos (phase), -std::sin (phase));
    }
    return 2.0 * std::abs (sum) / n;
}

double toDb (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-20));
}

// The stop-band depths of the filters, in dB, of 2x stage s (0 first): the
// up filters reject images, the down filters what the clipper adds above
// the base band. Equiripple half-band filters ripple by as much in their
// pass band as they let through in their stop band.
double upStopDb (int s)
{
    return -90.0 + 10.0 * s;
}
double downStopDb (int s)
{
    return -75.0 + 10.0 * s;
}

// The largest deviation from unity gain that the pass bands of the first
// `stages` stages allow together, up only or up and down.
double passBandRipple (int stages, bool withDown)
{
    double ripple = 0.0;
    for (int s = 0; s < stages; ++s)
        ripple += std::pow (10.0, upStopDb (s) / 20.0) + (withDown ? std::pow (10.0, downStopDb (s) / 20.0) : 0.0);
    return ripple;
}

TEST (Oversampler, ReportsFactorAndFractionalLatencyPerStageCount)
{
    struct Case
    {
        int stages, factor;
        double latency;
    };
    for (const Case c : { Case { 1, 2, 49.0 }, Case { 2, 4, 59.5 }, Case { 3, 8, 64.25 }, Case { 4, 16, 66.125 } })
    {
        Oversampler os;
        os.prepare (c.stages, 2, maxBlock);
        EXPECT_EQ (os.getFactor(), c.factor);
        EXPECT_EQ (os.getLatencyInSamples(), c.latency) << c.factor << "x";
    }
}

// A sine in the pass band comes back from up- and down-sampling at its own
// level, delayed by exactly the reported (fractional) latency: compared with
// the same sine computed at the delayed times.
TEST (Oversampler, PassBandSineReturnsDelayedByTheLatency)
{
    for (int stages = 1; stages <= 4; ++stages)
    {
        for (const double frequency : { 100.0, 1000.0, 10000.0, 19000.0 })
        {
            Oversampler os;
            os.prepare (stages, 1, maxBlock);
            constexpr double amplitude = 0.5;
            constexpr int n = 4000;
            const auto out = run (os, sine (n, frequency, amplitude), 100);
            const double latency = os.getLatencyInSamples();

            double largestError = 0.0;
            for (int i = 200; i < n; ++i)
            {
                const double expected = amplitude * std::sin (2.0 * pi * frequency * (i - latency) / rate);
                largestError = std::max (largestError, std::fabs (out[static_cast<size_t> (i)] - expected));
            }
            EXPECT_LE (largestError / amplitude, passBandRipple (stages, true))
                << (1 << stages) << "x, " << frequency << " Hz: " << toDb (largestError / amplitude) << " dB";
        }
    }
}

// Up-sampling a sine creates images of it around every multiple of the base
// rate; the filters must push them down to their stop-band depth, while the
// sine itself keeps its level.
TEST (Oversampler, UpSamplingRejectsImages)
{
    for (int stages = 1; stages <= 4; ++stages)
    {
        const int factor = 1 << stages;
        double worstImage = 0.0, worstTone = 0.0;
        for (const double frequency : { 1000.0, 5000.0, 12000.0, 19000.0 })
        {
            Oversampler os;
            os.prepare (stages, 1, maxBlock);
            constexpr double amplitude = 0.5;
            constexpr int settle = 200, analysed = 4800; // 0.1 s: bins 10 Hz apart
            std::vector<float> up;
            run (os, sine (settle + analysed, frequency, amplitude), maxBlock, &up);

            const float* x = up.data() + factor * settle;
            const int m = factor * analysed;
            const auto cyclesAt = [] (double f) { return std::lround (f / 10.0); };
            worstTone = std::max (worstTone, std::fabs (amplitudeAt (x, m, cyclesAt (frequency)) / amplitude - 1.0));
            for (int k = 1; k <= factor / 2; ++k)
                for (const double image : { k * rate - frequency, k * rate + frequency })
                    if (image < factor * rate / 2)
                        worstImage = std::max (worstImage, amplitudeAt (x, m, cyclesAt (image)) / amplitude);
        }
        // Every stage's images fall in its own stop band; the last stage's
        // is the shallowest.
        EXPECT_LE (toDb (worstImage), upStopDb (stages - 1)) << factor << "x";
        EXPECT_LE (worstTone, passBandRipple (stages, false)) << factor << "x";
    }
}

// After a reset the oversampler is as new: silence in gives exact silence
// out at both rates, and a signal gives the samples a fresh one gives.
TEST (Oversampler, ResetForgetsEverything)
{
    for (int stages = 1; stages <= 4; ++stages)
    {
        Oversampler used, fresh;
        used.prepare (stages, 1, maxBlock);
        fresh.prepare (stages, 1, maxBlock);
        run (used, noise (1000, 3), 77);
        used.reset();

        std::vector<float> up;
        const auto quiet = run (used, std::vector<float> (300, 0.0f), 77, &up);
        EXPECT_TRUE (std::all_of (up.begin(), up.end(), [] (float x) { return x == 0.0f; })) << (1 << stages) << "x";
        EXPECT_TRUE (std::all_of (quiet.begin(), quiet.end(), [] (float x) { return x == 0.0f; }))
            << (1 << stages) << "x";

        used.reset();
        const auto signal = noise (700, 4);
        std::vector<float> upUsed, upFresh;
        EXPECT_EQ (run (used, signal, 77, &upUsed), run (fresh, signal, 77, &upFresh)) << (1 << stages) << "x";
        EXPECT_EQ (upUsed, upFresh) << (1 << stages) << "x";
    }
}

// Whether this processor has AVX2 and FMA, asked here rather than through
// the code under test.
bool processorReportsAvx2Fma()
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

// Preparation picks the widest instruction set this processor runs; the
// SSE2 baseline (the portable loops off x86-64) and every wider one must
// give the same samples, up and down, to within float rounding (fused
// multiply-adds round differently).
TEST (Oversampler, EveryInstructionSetGivesTheBaselineSamples)
{
    const SimdPath baseline = ostra::isSimdPathAvailable (SimdPath::sse2) ? SimdPath::sse2 : SimdPath::portable;
    const SimdPath widest = ostra::widestSimdPath();
    EXPECT_EQ (widest == SimdPath::avx2Fma, processorReportsAvx2Fma());
    if (widest == baseline)
        GTEST_SKIP() << "this processor runs no instruction set wider than the baseline";

    for (int stages = 1; stages <= 4; ++stages)
    {
        Oversampler base, wide;
        base.prepare (stages, 2, maxBlock);
        wide.prepare (stages, 2, maxBlock);
        EXPECT_EQ (wide.getSimdPath(), widest);
        ASSERT_TRUE (base.useSimdPath (baseline));

        const auto signal = noise (3000, 9);
        std::vector<float> upBase, upWide;
        const auto downBase = run (base, signal, 123, &upBase);
        const auto downWide = run (wide, signal, 123, &upWide);

        const auto relative = [] (const std::vector<float>& a, const std::vector<float>& b) {
            double difference = 0.0, peak = 0.0;
            for (size_t i = 0; i < a.size(); ++i)
            {
                difference = std::max (difference, std::fabs ((double) a[i] - (double) b[i]));
                peak = std::max (peak, std::fabs ((double) a[i]));
            }
            return difference / peak;
        };
        EXPECT_LE (relative (upBase, upWide), 1.0e-6) << (1 << stages) << "x";
        EXPECT_LE (relative (downBase, downWide), 1.0e-6) << (1 << stages) << "x";
        EXPECT_NE (upBase, upWide) << "the wide path should round differently, so it did not run";
    }
}

// A mono oversampler gives what the left side of a stereo one gives; the
// right side of a stereo one does not leak into the left.
TEST (Oversampler, ChannelsAreIndependent)
{
    Oversampler mono, stereo;
    mono.prepare (3, 1, maxBlock);
    stereo.prepare (3, 2, maxBlock);
    auto left = noise (maxBlock, 1), right = noise (maxBlock, 2);
    auto monoLeft = left;

    const float* stereoIn[] = { left.data(), right.data() };
    const float* monoIn[] = { monoLeft.data() };
    const float* stereoUp = stereo.upsample (stereoIn, 2, maxBlock)[0];
    const float* monoUp = mono.upsample (monoIn, 1, maxBlock)[0];
    EXPECT_TRUE (std::equal (stereoUp, stereoUp + 8 * maxBlock, monoUp));

    float* stereoOut[] = { left.data(), right.data() };
    float* monoOut[] = { monoLeft.data() };
    stereo.downsample (stereoOut, 2, maxBlock);
    mono.downsample (monoOut, 1, maxBlock);
    EXPECT_EQ (left, monoLeft);
}
} // namespace
