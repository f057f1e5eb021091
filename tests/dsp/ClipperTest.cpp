#include "DSP/Clipper.h"

#include "ReferenceCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
using ostra::Clipper;

constexpr double rate = 48000.0;

std::vector<float> sine (double hz, double peak, int n, double sampleRate = rate)
{
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t> (i)] = static_cast<float> (peak * std::sin (2 * M_PI * hz * i / sampleRate));
    return v;
}

// Music-like test material: two partials, a slow swell and some noise.
std::vector<float> material (double peak, int n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double swell = 0.6 + 0.4 * std::sin (2 * M_PI * 0.7 * t);
        v[static_cast<size_t> (i)] = static_cast<float> (
            peak * swell
            * (0.6 * std::sin (2 * M_PI * 110 * t) + 0.3 * std::sin (2 * M_PI * 1370 * t) + 0.1 * noise (gen)));
    }
    return v;
}

Clipper::Settings transparentSettings()
{
    return {}; // ceiling 1, drive 1, everything else 0: Clean hard clip at the ceiling
}

reference::ClipperSettings toReference (const Clipper::Settings& s)
{
    return { s.ceiling, s.drive, s.softness, s.morph, s.color, s.asymmetry, s.harmonics, s.bias, s.chaos };
}

// Runs clipBlock over a mono signal at factor 1, drive 1.
std::vector<float> clipMono (Clipper& clipper, std::vector<float> x, Clipper::Settings s, float& grMax)
{
    std::vector<float> ramp (x.size(), s.drive);
    float* channels[] = { x.data() };
    grMax = 0.0f;
    ostra::clipBlock (clipper, channels, 1, static_cast<int> (x.size()), 1, s, ramp.data(), 0.0f, &grMax);
    return x;
}

// Character off, softness 0, chaos off, drive and ceiling 0 dB. The gain
// reduction is read at the sine's peaks: near the zero crossings the DC
// tracker's ripple makes |out| differ slightly from |in| in either direction.
TEST (Clipper, QuietSinePassesAndLoudSineClipsAtCeiling)
{
    struct Case
    {
        double peak, outPeakLo, outPeakHi, grLo, grHi;
    };
    for (const Case c : { Case { 0.5, 0.49, 0.51, 0.0, 0.1 }, Case { 2.0, 0.98, 1.0, 5.9, 6.15 } })
    {
        Clipper clipper;
        clipper.prepare (rate);
        const auto in = sine (1000, c.peak, 4800);
        const Clipper::Settings s = transparentSettings();

        float outPeak = 0, worstDiff = 0, grAtPeaksLo = 100, grAtPeaksHi = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            float gr;
            const float out = clipper.process (0, in[i], s, gr, nullptr);
            outPeak = std::max (outPeak, std::abs (out));
            if (c.peak < 1)
                worstDiff = std::max (worstDiff, std::abs (out - in[i]));
            if (std::abs (in[i]) > 0.99 * c.peak)
            {
                grAtPeaksLo = std::min (grAtPeaksLo, gr);
                grAtPeaksHi = std::max (grAtPeaksHi, gr);
            }
        }
        EXPECT_GE (outPeak, c.outPeakLo) << c.peak;
        EXPECT_LE (outPeak, c.outPeakHi) << c.peak;
        EXPECT_LT (worstDiff, 0.01f) << c.peak;
        EXPECT_GE (grAtPeaksLo, c.grLo) << c.peak;
        EXPECT_LE (grAtPeaksHi, c.grHi) << c.peak;
    }
}

TEST (Clipper, OutputNeverExceedsALowCeiling)
{
    const float ceiling = static_cast<float> (std::pow (10.0, -12.0 / 20.0));
    std::vector<Clipper::Settings> cases;
    for (const float m : { 0.0f, 0.5f, 1.0f })
        for (const float bias : { -1.0f, 0.0f, 1.0f })
            cases.push_back ({ ceiling, 2.0f, 0.25f, m, 1.0f, 1.0f, 1.0f, bias, 0.8f });

    for (const auto& s : cases)
    {
        Clipper clipper;
        clipper.prepare (rate);
        float gr = 0;
        const auto out = clipMono (clipper, material (3.0, 48000, 3), s, gr);
        float peak = 0;
        for (const float v : out)
            peak = std::max (peak, std::abs (v));
        EXPECT_LE (peak, ceiling * 1.000001f) << "morph " << s.morph << " bias " << s.bias;
        EXPECT_GT (peak, 0.5f * ceiling);
    }
}

// The optimised clipper against the straightforward model, sample by sample
// (the tolerance covers the fast tanh, whose error the DC removal turns into
// an absolute one),
// at a level a few quantisation steps high (where any bit reduction would
// show) and at clipping levels. Chaos up to 50 % must never quantise.
TEST (Clipper, AgreesWithReferenceModelWithoutBitReduction)
{
    std::vector<Clipper::Settings> cases {
        { 1.0f, 1.0f, 0.25f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 0.8f, 1.5f, 0.25f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.3f },
        { 1.0f, 1.0f, 0.6f, 0.45f, 0.5f, 0.7f, 0.6f, -0.4f, 0.5f },
        { 0.5f, 2.0f, 0.1f, 0.9f, 1.0f, 0.3f, 1.0f, 0.8f, 0.5f },
    };
    for (const double level : { 0.0002, 1.5 })
        for (const auto& s : cases)
        {
            Clipper clipper;
            clipper.prepare (rate);
            reference::ClipperChannel model0 (rate, 0), model1 (rate, 1);
            const auto in = material (level, 96000, 7);
            for (size_t i = 0; i < in.size(); ++i)
            {
                float gr0, gr1, refGr0, refGr1;
                const float out0 = clipper.process (0, in[i], s, gr0, nullptr);
                const float out1 = clipper.process (1, -in[i], s, gr1, nullptr);
                const float ref0 = model0.process (in[i], toReference (s), &refGr0);
                const float ref1 = model1.process (-in[i], toReference (s), &refGr1);
                ASSERT_NEAR (out0, ref0, 1e-6 + 2e-5 * std::abs (ref0))
                    << "sample " << i << " level " << level << " chaos " << s.chaos;
                ASSERT_NEAR (out1, ref1, 1e-6 + 2e-5 * std::abs (ref1))
                    << "sample " << i << " level " << level << " chaos " << s.chaos;
                // Tiny curve outputs turn their rounding into visible
                // decibels: large reductions are compared relatively.
                if (std::abs (ref0) > 0.01f)
                {
                    ASSERT_NEAR (gr0, refGr0, 1e-3 + 1e-3 * refGr0);
                }
                if (std::abs (ref1) > 0.01f)
                {
                    ASSERT_NEAR (gr1, refGr1, 1e-3 + 1e-3 * refGr1);
                }
            }
        }
}

// Full chaos quantises with step 0.25 b^3 + 0.0000305. A rounding half-way
// between two steps may fall either side in the model, so a very few
// samples may differ; the model without quantisation must differ widely.
TEST (Clipper, FullChaosQuantisesWithModulatedStep)
{
    Clipper::Settings s { 1.0f, 1.0f, 0.25f, 0.2f, 0.25f, 0.0f, 0.0f, 0.0f, 1.0f };
    Clipper clipper;
    clipper.prepare (rate);
    reference::ClipperChannel quantised (rate, 0), smooth (rate, 0);
    smooth.bitReduction = false;

    const auto in = material (0.7, 96000, 11);
    int mismatches = 0, differsFromSmooth = 0;
    for (const float x : in)
    {
        float gr;
        const float out = clipper.process (0, x, s, gr, nullptr);
        const float expected = quantised.process (x, toReference (s));
        const float unquantised = smooth.process (x, toReference (s));
        if (std::abs (out - expected) > 1e-5f + 1e-5f * std::abs (expected))
            ++mismatches;
        if (std::abs (out - unquantised) > 1e-3f)
            ++differsFromSmooth;
    }
    EXPECT_LE (mismatches, 10);
    EXPECT_GT (differsFromSmooth, static_cast<int> (in.size()) / 4);
}

TEST (Clipper, ChannelsModulateDifferentlyFromFirstSample)
{
    Clipper clipper;
    clipper.prepare (rate);
    Clipper::Settings s = transparentSettings();
    s.chaos = 0.7f;
    int differing = 0;
    for (int i = 0; i < 4800; ++i)
    {
        float gr, d0, d1;
        const float out0 = clipper.process (0, 0.3f, s, gr, &d0);
        const float out1 = clipper.process (1, 0.3f, s, gr, &d1);
        if (i == 0)
        {
            EXPECT_NE (d0, d1);
            EXPECT_NE (out0, out1);
        }
        differing += d0 != d1 ? 1 : 0;
    }
    EXPECT_EQ (differing, 4800);
}

TEST (Clipper, ResetRestoresInitialState)
{
    Clipper clipper;
    clipper.prepare (rate);
    Clipper::Settings s { 1.0f, 2.0f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f };
    const auto in = material (1.0, 30000, 5);
    auto run = [&] {
        std::vector<float> out;
        for (const float x : in)
        {
            float gr;
            out.push_back (clipper.process (0, x, s, gr, nullptr));
            out.push_back (clipper.process (1, x, s, gr, nullptr));
        }
        return out;
    };
    const auto first = run();
    clipper.reset();
    EXPECT_EQ (run(), first);
}

// Bias shifts the curve's input, and the 5 Hz DC tracker takes the offset
// out: with silence in, the curve gives y = bias / 4 and the tracker reaches
// y * (1 - exp(-2 pi 5 t)) after t seconds, at whatever working rate the
// clipper runs.
TEST (Clipper, DcTrackerFollowsWorkingRate)
{
    for (const double workingRate : { 48000.0, 192000.0, 768000.0 })
    {
        Clipper clipper;
        clipper.prepare (rate);
        clipper.setWorkingRate (workingRate);
        EXPECT_EQ (clipper.getWorkingRate(), workingRate);
        Clipper::Settings s = transparentSettings();
        s.bias = 0.4f;
        const int n = static_cast<int> (workingRate / 10);
        float out = 0, gr;
        for (int i = 0; i < n; ++i)
            out = clipper.process (0, 0.0f, s, gr, nullptr);
        const double y = 0.1;
        const double tracker = y * (1 - std::exp (-2 * M_PI * 5 * 0.1));
        EXPECT_NEAR (out, (y - tracker) / (tracker + 1), 2e-4) << workingRate;
    }
}

// Odd shaping (Clean and Warm, no asymmetry, bias or harmonics) leaves no DC
// to remove, so the tracker stays out of the way: audio under the knee,
// lows and offsets included, passes unchanged. Shaping that can leave DC
// removes it, offsets included.
TEST (Clipper, DcIsRemovedOnlyWhereTheShapingMakesIt)
{
    struct Case
    {
        const char* name;
        Clipper::Settings settings;
        bool removesDc;
    };
    Clipper::Settings clean = transparentSettings();
    Clipper::Settings warm = clean;
    warm.morph = 1.0f / 3.0f;
    Clipper::Settings analog = clean;
    analog.morph = 0.6f;
    Clipper::Settings asymmetric = clean;
    asymmetric.asymmetry = 0.3f;
    Clipper::Settings harmonics = clean;
    harmonics.harmonics = 0.5f;
    const Case cases[] = {
        { "clean", clean, false },         { "warm", warm, false },          { "analog", analog, true },
        { "asymmetry", asymmetric, true }, { "harmonics", harmonics, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Clipper clipper;
        clipper.prepare (rate);
        // A 30 Hz sine riding on an offset, far under the knee, for 2 s.
        float out = 0, gr;
        double sumOut = 0;
        const int n = static_cast<int> (2 * rate);
        for (int i = 0; i < n; ++i)
        {
            const float x = 0.05f + 0.05f * static_cast<float> (std::sin (2 * M_PI * 30 * i / rate));
            out = clipper.process (0, x, c.settings, gr, nullptr);
            if (i >= n / 2)
                sumOut += out;
        }
        const double meanOut = sumOut / (n - n / 2);
        if (c.removesDc)
        {
            EXPECT_NEAR (meanOut, 0.0, 0.005);
        }
        else
        {
            EXPECT_GT (meanOut, 0.045); // the offset passes (Warm adds some gain)
        }
    }
}

// The block routine equals per-sample processing with the drive taken from
// the ramp once per base-rate sample; a mono block never applies the link.
// Shaping with asymmetry and bias leaves DC for the tracker; Clean and Warm
// alone leave none, and the tracker then stays at 0 (a path of its own).
TEST (ClipBlock, MonoFollowsDriveRampPerBaseSampleAndNeverLinks)
{
    struct Case
    {
        const char* name;
        Clipper::Settings settings;
    };
    const Case cases[] = {
        { "asymmetry and bias", { 0.9f, 1.0f, 0.3f, 0.4f, 0.25f, 0.2f, 0.3f, 0.1f, 0.0f } },
        { "clean, no DC", { 0.7f, 1.0f, 0.25f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { "warm, no DC", { 0.45f, 1.0f, 0.6f, 1.0f / 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
    };
    constexpr int factor = 4, baseSamples = 600;
    std::vector<float> ramp (baseSamples);
    for (int j = 0; j < baseSamples; ++j)
        ramp[static_cast<size_t> (j)] = 0.5f + 2.5f * j / baseSamples;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Clipper::Settings& s = c.settings;
        auto block = material (0.9, baseSamples * factor, 9);

        Clipper expectedClipper;
        expectedClipper.prepare (rate * factor);
        std::vector<float> expected (block.size());
        // The block's reading is the reduction at its peaks: for a curve
        // that only bends, the larger of the per-sample readings at the most
        // positive and the most negative driven sample. (Sample by sample,
        // the bias makes the output pass zero a little away from the input's
        // zero crossing, where |driven| / |out| means nothing.)
        float highest = 0, lowest = 0, grAtHighest = 0, grAtLowest = 0;
        for (size_t i = 0; i < block.size(); ++i)
        {
            Clipper::Settings si = s;
            si.drive = ramp[i / factor];
            float gr, driven;
            expected[i] = expectedClipper.process (0, block[i], si, gr, &driven);
            if (driven > highest)
                highest = driven, grAtHighest = gr;
            if (driven < lowest)
                lowest = driven, grAtLowest = gr;
        }
        const float expectedGr = std::max (grAtHighest, grAtLowest);

        Clipper clipper;
        clipper.prepare (rate * factor);
        float* channels[] = { block.data() };
        float grMax = 0;
        ostra::clipBlock (clipper, channels, 1, static_cast<int> (block.size()), factor, s, ramp.data(), 1.0f, &grMax);

        EXPECT_EQ (block, expected);
        EXPECT_NEAR (grMax, expectedGr, 1e-5);
        EXPECT_GT (grMax, 1.0f);
    }
}

// With a hard clip at ceiling 1 the static gain of a level v is min(1, 1/v):
// the quieter channel is lowered by 1 + k (G(louder) - 1), the louder one is
// untouched, and the reported reductions are those before the link.
TEST (ClipBlock, StereoLinkLowersQuieterChannelByLouderOnesGain)
{
    const auto loud = sine (300, 2.0, 4800);
    std::vector<float> quiet (loud.size());
    for (size_t i = 0; i < loud.size(); ++i)
        quiet[i] = 0.25f * loud[i];

    for (const float link : { 0.0f, 0.5f, 1.0f })
    {
        Clipper unlinked;
        unlinked.prepare (rate);
        const Clipper::Settings s = transparentSettings();
        std::vector<float> expected0 (loud.size()), expected1 (loud.size());
        float expectedGr0 = 0, expectedGr1 = 0;
        for (size_t i = 0; i < loud.size(); ++i)
        {
            float gr0, gr1;
            expected0[i] = unlinked.process (0, loud[i], s, gr0, nullptr);
            const float g = std::abs (loud[i]) > 1.0f ? 1.0f / std::abs (loud[i]) : 1.0f;
            expected1[i] = unlinked.process (1, quiet[i], s, gr1, nullptr) * (1.0f + link * (g - 1.0f));
            expectedGr0 = std::max (expectedGr0, gr0);
            expectedGr1 = std::max (expectedGr1, gr1);
        }

        Clipper clipper;
        clipper.prepare (rate);
        auto x0 = loud, x1 = quiet;
        float* channels[] = { x0.data(), x1.data() };
        std::vector<float> ramp (loud.size(), 1.0f);
        Clipper::Settings settings = s;
        float grMax[2] = { 0, 0 };
        ostra::clipBlock (clipper, channels, 2, static_cast<int> (loud.size()), 1, settings, ramp.data(), link, grMax);

        EXPECT_EQ (x0, expected0) << link;
        for (size_t i = 0; i < loud.size(); ++i)
            ASSERT_NEAR (x1[i], expected1[i], 1e-6) << "link " << link << " sample " << i;
        EXPECT_NEAR (grMax[0], expectedGr0, 1e-5);
        EXPECT_NEAR (grMax[1], expectedGr1, 1e-5);
    }
}
} // namespace

// The block routine is built for the baseline instruction set and for a
// wider one chosen at run time; the wider build rounds every operation the
// same way, so it must give the same samples and readings bit for bit, for
// every curve, with and without the link, at the base rate and oversampled,
// with the drive moving.
TEST (Clipper, EveryInstructionSetGivesTheBaselineSamplesBitForBit)
{
    using ostra::SimdPath;
    const SimdPath widest = ostra::widestSimdPath();
    const SimdPath baseline = ostra::isSimdPathAvailable (SimdPath::sse2) ? SimdPath::sse2 : SimdPath::portable;
    if (widest == baseline)
        GTEST_SKIP() << "this processor runs no instruction set wider than the baseline";

    struct Case
    {
        const char* name;
        float softness, morph, color, asymmetry, harmonics, bias, link;
        int channels, factor;
    };
    const Case cases[] = {
        { "hard clean, linked", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2, 1 },
        { "soft clean, half link, 4x", 0.7f, 0.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.5f, 2, 4 },
        { "clean to warm", 0.4f, 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2, 2 },
        { "warm, unlinked", 0.5f, 1.0f / 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2, 1 },
        { "analog with asymmetry and bias", 0.3f, 0.6f, 0.5f, 0.4f, 0.0f, 0.2f, 1.0f, 2, 8 },
        { "fold with harmonics", 0.2f, 0.9f, 0.0f, 0.0f, 0.6f, 0.0f, 0.7f, 2, 1 },
        { "mono warm to analog with harmonics", 0.6f, 0.5f, 0.2f, -0.3f, 0.3f, -0.1f, 0.0f, 1, 16 },
    };

    for (const auto& c : cases)
    {
        Clipper base, wide;
        ASSERT_TRUE (base.useSimdPath (baseline));
        EXPECT_EQ (wide.getSimdPath(), widest) << "construction picks the widest path";
        base.prepare (rate * c.factor);
        wide.prepare (rate * c.factor);

        Clipper::Settings s;
        s.ceiling = 0.7f;
        s.softness = c.softness;
        s.morph = c.morph;
        s.color = c.color;
        s.asymmetry = c.asymmetry;
        s.harmonics = c.harmonics;
        s.bias = c.bias;

        const int baseSamples = 700;
        const int n = baseSamples * c.factor;
        auto left = material (2.5, n, 3), right = material (1.2, n, 4);
        auto leftWide = left, rightWide = right;
        // A drive ramp from 0 dB to +9 dB and back.
        std::vector<float> ramp (static_cast<size_t> (baseSamples));
        for (int j = 0; j < baseSamples; ++j)
            ramp[static_cast<size_t> (j)] = 1.0f + 1.8f * static_cast<float> (std::sin (M_PI * j / baseSamples));

        float* io[] = { left.data(), right.data() };
        float* ioWide[] = { leftWide.data(), rightWide.data() };
        // Blocks of uneven length, as the chain's control steps cut them.
        for (int start = 0, k = 0; start < baseSamples; ++k)
        {
            const int length = std::min (baseSamples - start, 37 + 61 * (k % 3));
            float* piece[] = { io[0] + start * c.factor, io[1] + start * c.factor };
            float* pieceWide[] = { ioWide[0] + start * c.factor, ioWide[1] + start * c.factor };
            float gr[2] = { 0.0f, 0.0f }, grWide[2] = { 0.0f, 0.0f };
            ostra::clipBlock (base, piece, c.channels, length * c.factor, c.factor, s, ramp.data() + start, c.link, gr);
            ostra::clipBlock (wide, pieceWide, c.channels, length * c.factor, c.factor, s, ramp.data() + start, c.link,
                              grWide);
            EXPECT_EQ (gr[0], grWide[0]) << c.name << ", block at " << start;
            EXPECT_EQ (gr[1], grWide[1]) << c.name << ", block at " << start;
            start += length;
        }

        int differing = 0;
        for (size_t i = 0; i < left.size(); ++i)
            differing += (std::bit_cast<std::uint32_t> (left[i]) != std::bit_cast<std::uint32_t> (leftWide[i]))
                + (std::bit_cast<std::uint32_t> (right[i]) != std::bit_cast<std::uint32_t> (rightWide[i]));
        EXPECT_EQ (differing, 0) << c.name;
        EXPECT_GT (*std::max_element (left.begin(), left.end()), 0.5f) << c.name << ": the material should be clipped";
    }
}
