#include "DSP/TruePeak.h"
#include "DSP/TruePeakKernels.h"

#include "ReferenceTruePeak.h"
#include "TestMaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using ostra::TruePeak;

struct Stereo
{
    std::vector<float> l, r;
    Stereo (std::vector<float> a, std::vector<float> b) : l (std::move (a)), r (std::move (b)) {}
    explicit Stereo (const material::Stereo& s) : l (s.left), r (s.right) {}
};

float gainOf (double dB)
{
    return (float) std::pow (10.0, dB / 20.0);
}

// Runs the stage over s in blocks; returns the largest clamp excess seen.
float run (TruePeak& tp, Stereo& s, int block, float ceiling, float release, bool detector, float link)
{
    const int n = static_cast<int> (s.l.size());
    float excess = 1.0f;
    for (int start = 0; start < n; start += block)
    {
        float* p[2] = { s.l.data() + start, s.r.data() + start };
        tp.process (p, 2, std::min (block, n - start), ceiling, release, detector, link);
        excess = std::max (excess, tp.takeClampExcess());
    }
    return excess;
}

// The signal followed by silence for the latency and a little more, so that
// all of it comes out.
Stereo withTail (const material::Stereo& m, int latency)
{
    Stereo s (m);
    s.l.resize (s.l.size() + (size_t) latency + 64, 0.0f);
    s.r.resize (s.r.size() + (size_t) latency + 64, 0.0f);
    return s;
}

std::vector<float> noise (int n, float peak, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> d (-peak, peak);
    std::vector<float> v (static_cast<size_t> (n));
    for (auto& x : v)
        x = d (gen);
    return v;
}

float samplePeak (const Stereo& s)
{
    float peak = 0.0f;
    for (const auto* ch : { &s.l, &s.r })
        for (const float v : *ch)
            peak = std::max (peak, std::fabs (v));
    return peak;
}

TEST (TruePeak, LatencyIsDetectorPlusLookahead)
{
    EXPECT_DOUBLE_EQ (TruePeak::detectorLatency(), 59.5);
    struct Case
    {
        double rate;
        int lookahead, latency;
    };
    for (const Case c : { Case { 44100, 66, 126 }, Case { 48000, 72, 132 }, Case { 96000, 144, 204 },
                          Case { 1000, 2, 62 }, Case { 100, 1, 61 } })
    {
        TruePeak tp;
        tp.prepare (c.rate, 2, 512);
        EXPECT_EQ (tp.getLookahead(), c.lookahead) << c.rate;
        EXPECT_EQ (tp.getLatency(), c.latency) << c.rate;
    }
    EXPECT_EQ (TruePeak().getLatency(), 126); // before preparation: the 44.1 kHz value
}

// With a ceiling no signal reaches, the stage is a pure delay of its latency,
// whatever the detector, link and block size.
TEST (TruePeak, HugeCeilingIsPureDelay)
{
    for (const bool detector : { false, true })
    {
        TruePeak tp;
        tp.prepare (48000, 2, 256);
        const int h = tp.getLatency();
        const Stereo in (noise (5000, 1.5f, 1), noise (5000, 1.5f, 2));
        Stereo out = in;
        run (tp, out, 100, 1000000.0f, 120.0f, detector, 1.0f);
        for (size_t i = 0; i < in.l.size(); ++i)
        {
            const float expectedL = i >= static_cast<size_t> (h) ? in.l[i - static_cast<size_t> (h)] : 0.0f;
            const float expectedR = i >= static_cast<size_t> (h) ? in.r[i - static_cast<size_t> (h)] : 0.0f;
            ASSERT_EQ (out.l[i], expectedL) << i;
            ASSERT_EQ (out.r[i], expectedR) << i;
        }
    }
}

// The waveform that leaves, not just its samples, stays under the ceiling
// on a BS.1770 meter and on a 16x band-limited reference, and the gain does
// that alone: the final clamp never has anything to take off.
TEST (TruePeak, TruePeakOfTheOutputStaysUnderTheCeiling)
{
    struct Case
    {
        const char* name;
        material::Stereo (*make) (double rate);
    };
    const Case cases[] = {
        { "square 1 kHz +6 dB", [] (double r) { return material::square (r, 0.3, 1000.0, 2.0f); } },
        { "square 5 kHz +6 dB", [] (double r) { return material::square (r, 0.3, 5000.0, 2.0f); } },
        { "noise +6 dB", [] (double r) { return material::whiteNoise (r, 0.3, 2.0f); } },
        { "sweep +6 dB", [] (double r) { return material::sweep (r, 0.5, 2.0f); } },
        { "drums +12 dB", [] (double r) { return material::drums (r, 0.6, 4.0f); } },
        { "sine 19 kHz +3 dB", [] (double r) { return material::sine (r, 0.3, 19000.0, 1.4f, 0.3); } },
        // Clipped on the samples, as a clipper without oversampling would:
        // the harmonics fold back, and some land next to the Nyquist
        // frequency.
        { "sweep clipped on the samples",
          [] (double r) {
              auto m = material::sweep (r, 0.6, 2.0f);
              for (auto* ch : { &m.left, &m.right })
                  for (float& v : *ch)
                      v = std::clamp (v, -1.0f, 1.0f);
              return m;
          } },
    };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 96000.0 })
            for (const float ceilingDb : { -0.3f, -6.0f })
            {
                SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) rate) + " Hz, ceiling "
                              + std::to_string (ceilingDb));
                TruePeak tp;
                tp.prepare (rate, 2, 512);
                auto s = withTail (c.make (rate), tp.getLatency());
                const float excess = run (tp, s, 512, gainOf (ceilingDb), 120.0f, true, 1.0f);

                const double bs1770 = reference::decibels (
                    std::max (reference::bs1770Peak (s.l), reference::bs1770Peak (s.r)));
                const double band = reference::decibels (
                    std::max (reference::bandLimitedPeak (s.l), reference::bandLimitedPeak (s.r)));
                EXPECT_LE (bs1770, ceilingDb);
                EXPECT_LE (band, ceilingDb + 0.1);
                EXPECT_GT (band, ceilingDb - 1.0); // limited, not silenced
                EXPECT_LE (excess, 1.0f);
            }
}

// The clamp's report is what the stage's tests of "the gain did the work"
// rest on, so it must see the clamp act when it does: a ceiling lowered
// from 1 to 0.5 under a steady 0.9 sine meets samples already on their way
// out with the old gain.
TEST (TruePeak, ClampReportsHowFarItHadToAct)
{
    TruePeak tp;
    tp.prepare (48000, 2, 256);
    Stereo s (material::sine (48000, 0.2, 1000.0, 0.9f));
    float* p[2] = { s.l.data(), s.r.data() };
    tp.process (p, 2, 4800, 1.0f, 120.0f, true, 1.0f);
    EXPECT_LE (tp.takeClampExcess(), 1.0f);

    float* q[2] = { s.l.data() + 4800, s.r.data() + 4800 };
    tp.process (q, 2, 256, 0.5f, 120.0f, true, 1.0f);
    EXPECT_NEAR (tp.takeClampExcess(), 0.9f / 0.5f, 0.02f);
    for (int i = 0; i < 256; ++i)
        ASSERT_LE (std::fabs (q[0][i]), 0.5f) << i;
}

// With the detector off the sample peaks stay under the ceiling because the
// gain gets there in time, not because the clamp cuts them: material clipped
// and then raised by 6 dB, as the chain's output gain would.
TEST (TruePeak, SamplePeaksAreHeldByTheGainWithTheDetectorOff)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float link : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (std::to_string ((int) rate) + " Hz, link " + std::to_string (link));
            TruePeak tp;
            tp.prepare (rate, 2, 512);
            auto m = material::drums (rate, 1.0);
            for (auto* ch : { &m.left, &m.right })
                for (float& v : *ch)
                    v = 2.0f * std::clamp (2.0f * v, -1.0f, 1.0f);
            auto s = withTail (m, tp.getLatency());
            const float ceiling = gainOf (-1.0);
            const float excess = run (tp, s, 256, ceiling, 50.0f, false, link);

            EXPECT_LE (samplePeak (s), ceiling);
            EXPECT_GT (samplePeak (s), 0.9f * ceiling);
            EXPECT_LE (excess, gainOf (0.05)); // the clamp changed nothing by more than 0.05 dB
        }
}

// One peak at twice the ceiling in a quiet tone, detector off: the gain
// (output over delayed input) comes down over the look-ahead without a
// step, has arrived at the needed 0.5 by the time the peak leaves, holds it
// for the samples around the peak, and then recovers.
TEST (TruePeak, GainArrivesOnTimeWithoutAStep)
{
    const double rate = 48000;
    TruePeak tp;
    tp.prepare (rate, 2, 512);
    const int h = tp.getLatency(), lookahead = tp.getLookahead();
    const int peakAt = 3000, n = 9000;
    std::vector<float> in ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = 0.25f * (float) std::sin (2 * M_PI * 200.0 * i / rate + 0.1);
    in[(size_t) peakAt] = 2.0f;
    Stereo s (in, in);
    run (tp, s, 512, 1.0f, 20.0f, false, 1.0f);

    // The gain each sample met on its way out.
    auto gainAt = [&] (int i) { return s.l[(size_t) (i + h)] / in[(size_t) i]; };
    float largestStep = 0.0f;
    for (int i = 1000; i < 8000 - h; ++i)
        if (std::fabs (in[(size_t) i]) > 0.05f && std::fabs (in[(size_t) i - 1]) > 0.05f)
            largestStep = std::max (largestStep, std::fabs (gainAt (i) - gainAt (i - 1)));

    EXPECT_NEAR (gainAt (peakAt), 0.5f, 0.001f);
    EXPECT_NEAR (s.l[(size_t) (peakAt + h)], 1.0f, 0.001f);
    for (int d = -8; d <= 8; ++d) // flat across the peak's neighbourhood
        if (std::fabs (in[(size_t) (peakAt + d)]) > 0.05f)
        {
            EXPECT_NEAR (gainAt (peakAt + d), 0.5f, 0.001f) << d;
        }
    // Falling: a straight-sided ramp over the look-ahead, no step larger
    // than its slope (half the fall spread over the look-ahead).
    EXPECT_LE (largestStep, 0.5f / (float) lookahead + 0.001f);
    EXPECT_NEAR (gainAt (peakAt - 8 - lookahead - 2), 1.0f, 0.001f); // untouched before the ramp
    EXPECT_LT (gainAt (peakAt - 8 - lookahead / 2), 0.8f);           // half-way down mid-ramp
    EXPECT_GT (gainAt (peakAt + 2000), 0.99f);                       // recovered
}

// A steady sine 6 dB over the ceiling: once the gain has settled, what
// leaves is the same sine, lower, and nothing else (THD+N under -60 dB).
TEST (TruePeak, SteadySineOverTheCeilingComesOutClean)
{
    for (const bool detector : { false, true })
        for (const double hz : { 997.0, 5000.0 })
        {
            SCOPED_TRACE (std::to_string (hz) + " Hz, detector " + std::to_string (detector));
            const double rate = 48000;
            TruePeak tp;
            tp.prepare (rate, 2, 512);
            auto m = material::sine (rate, 1.0, hz, 2.0f, 0.7);
            auto s = withTail (m, tp.getLatency());
            const float ceiling = gainOf (-0.3);
            run (tp, s, 512, ceiling, 120.0f, detector, 1.0f);

            // Least-squares fit of the sine over its last 0.5 s; the residue is
            // distortion plus noise.
            const size_t from = m.size() / 2, to = m.size();
            double cs = 0, sn = 0;
            for (size_t i = from; i < to; ++i)
            {
                const double w = 2 * M_PI * hz * (double) i / rate;
                cs += s.l[i] * std::cos (w);
                sn += s.l[i] * std::sin (w);
            }
            const double count = (double) (to - from);
            const double a = 2 * cs / count, b = 2 * sn / count;
            double residue = 0, total = 0;
            for (size_t i = from; i < to; ++i)
            {
                const double w = 2 * M_PI * hz * (double) i / rate;
                const double fit = a * std::cos (w) + b * std::sin (w);
                residue += (s.l[i] - fit) * (s.l[i] - fit);
                total += fit * fit;
            }
            EXPECT_LT (10 * std::log10 (residue / total), -60.0);

            // Its peak sits at the ceiling: the samples' peak with the detector
            // off, the BS.1770 reading with it on (which lies a little above
            // the sine's amplitude at some frequencies, so the sine may sit
            // that much lower).
            const double peak = detector ? reference::bs1770Peak (s.l) : samplePeak (s);
            EXPECT_LE (reference::decibels (peak), -0.3);
            EXPECT_GT (reference::decibels (peak), -0.32);
            EXPECT_GT (reference::decibels (std::hypot (a, b)), -0.3 - 0.25);
        }
}

// A loud left channel (a square at twice the ceiling, so its needed gain is
// a steady 0.5) and a quiet right one: unlinked, the right channel is only
// delayed; linked by k its gain settles at 1 + k (0.5 - 1).
TEST (TruePeak, LinkSharesTheLowerGain)
{
    const int n = 24000;
    std::vector<float> loud (static_cast<size_t> (n)), quiet (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        loud[static_cast<size_t> (i)] = (i / 240) % 2 ? -2.0f : 2.0f;
        quiet[static_cast<size_t> (i)] = 0.25f * loud[static_cast<size_t> (i)];
    }
    for (const float link : { 0.0f, 0.5f, 1.0f })
    {
        TruePeak tp;
        tp.prepare (48000, 2, 512);
        const size_t h = static_cast<size_t> (tp.getLatency());
        Stereo s (loud, quiet);
        run (tp, s, 512, 1.0f, 120.0f, false, link);
        const size_t last = static_cast<size_t> (n) - 1;
        EXPECT_NEAR (s.l[last] / loud[last - h], 0.5f, 1e-4f) << link;
        EXPECT_NEAR (s.r[last] / quiet[last - h], 1.0f + link * (0.5f - 1.0f), 1e-4f) << link;
        if (link == 0.0f)
        {
            for (size_t i = h; i < quiet.size(); ++i)
                ASSERT_EQ (s.r[i], quiet[i - h]) << i;
        }
    }
}

// The stage keeps everything it needs across blocks: any block size, and
// blocks longer than prepared (taken in pieces), give the same output.
TEST (TruePeak, BlockSizeDoesNotChangeTheOutput)
{
    for (const bool detector : { false, true })
    {
        const Stereo in (noise (20000, 3.0f, 5), noise (20000, 1.0f, 6));
        std::vector<Stereo> outputs;
        for (const int block : { 300, 1, 7, 256, 700 })
        {
            TruePeak tp;
            tp.prepare (44100, 2, 300);
            Stereo out = in;
            run (tp, out, block, 0.8f, 40.0f, detector, 0.3f);
            outputs.push_back (out);
        }
        for (size_t k = 1; k < outputs.size(); ++k)
        {
            ASSERT_EQ (outputs[k].l, outputs[0].l) << k;
            ASSERT_EQ (outputs[k].r, outputs[0].r) << k;
        }
    }
}

// Switching the detector on picks up where the samples are: a sine just
// under the ceiling passes untouched through the switch, where a detector
// starting from silence would see it start abruptly at its crest (where the
// switch falls) and ring over the ceiling.
TEST (TruePeak, SwitchingTheDetectorOnLeavesAQuietSignalAlone)
{
    const double rate = 48000;
    TruePeak tp;
    tp.prepare (rate, 2, 512);
    const size_t h = static_cast<size_t> (tp.getLatency());
    auto m = material::sine (rate, 0.5, 3000.0, 0.97f, M_PI / 2); // a crest every 16 samples, at every block start
    Stereo s (m);
    const int n = static_cast<int> (s.l.size());
    for (int start = 0; start < n; start += 512)
    {
        float* p[2] = { s.l.data() + start, s.r.data() + start };
        tp.process (p, 2, std::min (512, n - start), 1.0f, 120.0f, start >= 512 * 20, 1.0f);
    }
    for (size_t i = h; i < s.l.size(); ++i)
        ASSERT_EQ (s.l[i], m.left[i - h]) << i;
}

TEST (TruePeak, ResetClearsDelayAndGain)
{
    TruePeak tp;
    tp.prepare (48000, 2, 512);
    Stereo loud (noise (4096, 4.0f, 3), noise (4096, 4.0f, 4));
    run (tp, loud, 512, 0.5f, 120.0f, true, 1.0f);
    tp.reset();
    EXPECT_EQ (tp.getHeldLevel(), 0.0f);
    // Silence after the reset: nothing of the loud signal comes out.
    Stereo quiet (std::vector<float> (1024, 0.0f), std::vector<float> (1024, 0.0f));
    quiet.l[0] = 0.1f;
    run (tp, quiet, 512, 0.5f, 120.0f, true, 1.0f);
    for (size_t i = 0; i < 1024; ++i)
        ASSERT_EQ (quiet.l[i], i == static_cast<size_t> (tp.getLatency()) ? 0.1f : 0.0f) << i;
}

TEST (TruePeak, NothingHappensBeforePreparationOrOnEmptyBlocks)
{
    TruePeak tp;
    std::vector<float> x (64, 2.0f);
    float* p[1] = { x.data() };
    tp.process (p, 1, 64, 0.5f, 120.0f, true, 1.0f);
    EXPECT_EQ (x, std::vector<float> (64, 2.0f));
    tp.prepare (48000, 2, 64);
    tp.process (p, 1, 0, 0.5f, 120.0f, true, 1.0f);
    tp.process (p, 0, 64, 0.5f, 120.0f, true, 1.0f);
    EXPECT_EQ (x, std::vector<float> (64, 2.0f));
}

// The held level is the true peak of what left the stage: it matches an
// independent BS.1770 measurement of the output, block after block, and is
// cleared by taking it.
TEST (TruePeak, HeldLevelIsTheTruePeakOfTheOutput)
{
    const double rate = 44100;
    for (const bool detector : { false, true })
    {
        TruePeak tp;
        tp.prepare (rate, 2, 512);
        auto s = withTail (material::musicLike (rate, 0.5, 1.5f), tp.getLatency());
        const int n = (int) s.l.size();
        float held = 0.0f;
        for (int start = 0; start < n; start += 400)
        {
            float* p[2] = { s.l.data() + start, s.r.data() + start };
            tp.process (p, 2, std::min (400, n - start), 1.2f, 120.0f, detector, 0.0f);
            held = std::max (held, tp.takeHeldLevel());
            EXPECT_EQ (tp.getHeldLevel(), 0.0f);
        }
        const double expected = std::max (reference::bs1770Peak (s.l), reference::bs1770Peak (s.r));
        EXPECT_NEAR (reference::decibels (held), reference::decibels (expected), 0.001) << detector;
        EXPECT_GT (expected, 1.0); // above the ceiling between samples with the detector off
        if (detector)
        {
            EXPECT_LE (expected, 1.2);
        }
    }
}

// Whatever arrives (NaN, infinities, huge or tiny values), what leaves is
// finite and within the ceiling, and once clean audio follows, the stage
// passes it again.
TEST (TruePeak, AnyInputLeavesFiniteAndWithinTheCeiling)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float bad[] = { nan, inf, -inf, 1.0e32f, -3.0e38f, 3.4e38f, 1.0e-40f };
    for (const bool detector : { false, true })
        for (const float value : bad)
        {
            SCOPED_TRACE (std::to_string (value) + (detector ? " detector on" : " detector off"));
            TruePeak tp;
            tp.prepare (48000, 2, 256);
            const float ceiling = gainOf (-1.0);
            auto m = material::sine (48000, 1.0, 440.0, 0.5f);
            Stereo s (m);
            for (size_t i = 2000; i < 2600; ++i) // a stretch of bad samples in the left channel
                s.l[i] = value;
            s.r[2300] = value;
            run (tp, s, 256, ceiling, 20.0f, detector, 1.0f);

            for (const auto* ch : { &s.l, &s.r })
                for (size_t i = 0; i < ch->size(); ++i)
                    ASSERT_TRUE (std::isfinite ((*ch)[i]) && std::fabs ((*ch)[i]) <= ceiling) << i;
            // Clean again a release time or two after the bad stretch has left.
            const size_t h = (size_t) tp.getLatency();
            for (size_t i = 2600 + h + 2400; i < s.l.size(); ++i)
            {
                ASSERT_NEAR (s.l[i], m.left[i - h], 1e-3f) << i;
                ASSERT_NEAR (s.r[i], m.right[i - h], 1e-3f) << i;
            }
            EXPECT_TRUE (std::isfinite (tp.takeHeldLevel()));
        }
}
} // namespace

static bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// The per-sample loops of the detector and the meter are built for the
// baseline instruction set and for AVX2 (without FMA); both must give the
// same values bit for bit, for any count (the wide loops have remainders).
TEST (TruePeak, DetectorLoopsGiveTheBaselineValuesBitForBit)
{
    const auto* wide = ostra::avx2TruePeakKernels();
    if (wide == nullptr || ! ostra::isSimdPathAvailable (ostra::SimdPath::avx2Fma))
        GTEST_SKIP() << "this processor runs no instruction set wider than the baseline";
    const auto* base = ostra::baselineTruePeakKernels();
    ASSERT_NE (wide, base);

    for (const int n : { 1, 3, 8, 17, 64, 255, 256 })
    {
        // Noise with a few crests standing well out, so that the estimate
        // between points has vertices to find.
        auto line = noise (4 * n + 2 + ostra::bs1770History, 1.0f, static_cast<unsigned> (n));
        for (size_t i = 5; i < line.size(); i += 13)
            line[i] *= 6.0f;

        std::vector<float> levelsBase (static_cast<size_t> (n)), levelsWide (static_cast<size_t> (n));
        base->bs1770Levels (line.data(), levelsBase.data(), n);
        wide->bs1770Levels (line.data(), levelsWide.data(), n);
        EXPECT_TRUE (sameBits (levelsBase, levelsWide)) << "BS.1770 levels of " << n;

        std::vector<float> scratch (static_cast<size_t> (8 * n + 2));
        base->pointLevels (line.data(), scratch.data(), levelsBase.data(), n);
        std::fill (scratch.begin(), scratch.end(), -1.0f);
        wide->pointLevels (line.data(), scratch.data(), levelsWide.data(), n);
        EXPECT_TRUE (sameBits (levelsBase, levelsWide)) << "levels between points of " << n;
        EXPECT_GT (*std::max_element (levelsBase.begin(), levelsBase.end()), 1.0f) << n;

        // The top band's margin reads its hold or reach and half-length
        // either side.
        const int side = ostra::topBandHalfLength + ostra::topBandHold;
        auto input = noise (n + 2 * side, 1.0f, static_cast<unsigned> (n + 1));
        const std::vector<float> taps { 0.3f,    -0.2f,  0.1f,    -0.05f,   0.02f,   0.01f, -0.01f, 0.005f, 0.002f,
                                        -0.001f, 0.001f, 0.0005f, -0.0002f, 0.0001f, 0.0f,  0.0f,   0.0f,   0.0f,
                                        0.0f,    0.0f,   0.0f,    0.0f,     0.0f,    0.0f,  0.0001f };
        ASSERT_EQ (taps.size(), static_cast<size_t> (ostra::topBandHalfLength + 1));
        std::vector<float> band (static_cast<size_t> (n + ostra::topBandHold + ostra::topBandReach));
        std::fill (levelsBase.begin(), levelsBase.end(), 0.5f);
        std::fill (levelsWide.begin(), levelsWide.end(), 0.5f);
        base->addTopBandMargin (input.data() + side, taps.data(), 0.45f, band.data(), levelsBase.data(), n);
        wide->addTopBandMargin (input.data() + side, taps.data(), 0.45f, band.data(), levelsWide.data(), n);
        EXPECT_TRUE (sameBits (levelsBase, levelsWide)) << "top band margin of " << n;
        EXPECT_GT (*std::min_element (levelsBase.begin(), levelsBase.end()), 0.5f) << n;
    }
}

// The whole stage on the baseline path and on the widest: the detector's
// up-sampling filters may round differently there (fused multiply-adds),
// which moves the gains by float rounding and nothing more.
TEST (TruePeak, EveryInstructionSetGivesTheBaselineOutput)
{
    using ostra::SimdPath;
    const SimdPath widest = ostra::widestSimdPath();
    const SimdPath baseline = ostra::isSimdPathAvailable (SimdPath::sse2) ? SimdPath::sse2 : SimdPath::portable;
    if (widest == baseline)
        GTEST_SKIP() << "this processor runs no instruction set wider than the baseline";

    const Stereo in (noise (12000, 3.0f, 21), noise (12000, 1.5f, 22));
    TruePeak base, wide;
    EXPECT_EQ (wide.getSimdPath(), widest);
    ASSERT_TRUE (base.useSimdPath (baseline));
    base.prepare (48000, 2, 512);
    wide.prepare (48000, 2, 512);
    Stereo outBase = in, outWide = in;
    run (base, outBase, 512, 0.8f, 40.0f, true, 0.5f);
    run (wide, outWide, 512, 0.8f, 40.0f, true, 0.5f);

    double difference = 0.0;
    for (size_t i = 0; i < in.l.size(); ++i)
        difference = std::max ({ difference, std::fabs ((double) outBase.l[i] - outWide.l[i]),
                                 std::fabs ((double) outBase.r[i] - outWide.r[i]) });
    EXPECT_LE (difference, 1.0e-6 * 0.8) << "outputs differ by more than float rounding";
    EXPECT_NEAR (base.takeHeldLevel(), wide.takeHeldLevel(), 1.0e-6);
    EXPECT_GT (samplePeak (outBase), 0.5f) << "the stage should pass the material, limited";
    EXPECT_LT (samplePeak (outBase), 0.8f);
}
