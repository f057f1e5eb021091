#include "DSP/Punch.h"
#include "DSP/Clipper.h"
#include "DSP/TruePeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using ostra::Punch;

constexpr double rate = 48000.0;

Punch::Settings settings (float amount, float sensitivity = 50.0f, float focus = 20.0f, bool monitor = false,
                          float attackMs = 3.0f)
{
    return Punch::Settings::fromParameters (true, amount, sensitivity, attackMs, 120.0f, focus, monitor);
}

// Runs mono punch over (detector, clipped) in blocks; returns the output.
std::vector<float> runPunch (Punch& punch, const std::vector<float>& detector, std::vector<float> clipped,
                             const Punch::Settings& s, int block = 256)
{
    for (size_t start = 0; start < detector.size(); start += static_cast<size_t> (block))
    {
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (block), detector.size() - start));
        const float* d[] = { detector.data() + start };
        float* c[] = { clipped.data() + start };
        punch.process (c, d, 1, n, s);
    }
    return clipped;
}

// Kick-like hits: a falling 60 Hz sweep with a fast decay, every 0.5 s.
std::vector<float> kicks (double peak, int n)
{
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const double t = std::fmod (i / rate, 0.5);
        v[static_cast<size_t> (i)] = static_cast<float> (
            peak * std::exp (-t * 18.0) * std::sin (2 * M_PI * (60.0 * t + 40.0 * (1 - std::exp (-t * 30.0)) / 30.0)));
    }
    return v;
}

std::vector<float> square (float level, int n, int halfPeriod = 24)
{
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t> (i)] = (i / halfPeriod) % 2 ? -level : level;
    return v;
}

std::vector<float> hardClip (std::vector<float> v, float ceiling)
{
    for (auto& x : v)
        x = std::clamp (x, -ceiling, ceiling);
    return v;
}

TEST (Punch, SettingsFromParameters)
{
    const auto s = Punch::Settings::fromParameters (true, 50.0f, 100.0f, 0.01f, 0.5f, 300.0f, true);
    EXPECT_FLOAT_EQ (s.amount, 0.5f);
    EXPECT_FLOAT_EQ (s.threshold, 1.1f);
    EXPECT_FLOAT_EQ (s.attackHz, 1000.0f / 0.05f);
    EXPECT_FLOAT_EQ (s.releaseHz, 1000.0f);
    EXPECT_TRUE (s.monitor);
    const auto off = Punch::Settings::fromParameters (false, 50.0f, 0.0f, 3.0f, 120.0f, 300.0f, true);
    EXPECT_EQ (off.amount, 0.0f);
    EXPECT_FLOAT_EQ (off.threshold, 1.6f);
    EXPECT_FALSE (off.monitor);
}

// After punching, amount 0 lets the gain glide back to 1 without a step,
// and once settled the stage passes its input unchanged.
TEST (Punch, AmountZeroIsTransparentOnceSettled)
{
    Punch punch;
    punch.prepare (rate);
    const auto dry = kicks (2.0, 48000);
    runPunch (punch, dry, hardClip (dry, 1.0f), settings (100.0f, 100.0f));
    const float raised = punch.getGain (0);
    ASSERT_GT (raised, 1.0f);

    // First sample with amount 0: at most one release step of the way.
    const float releaseStep = static_cast<float> (1 - std::exp (-2 * M_PI * (1000.0 / 120.0) / rate));
    std::vector<float> one { dry[0] };
    runPunch (punch, one, one, settings (0.0f));
    EXPECT_NEAR (punch.getGain (0), raised + (1.0f - raised) * releaseStep, 1e-6f);

    // A float one-pole stops short of its target where the step rounds
    // away: with the default release that leaves the gain within 6e-5
    // (0.0005 dB) of 1.
    runPunch (punch, dry, hardClip (dry, 1.0f), settings (0.0f)); // a second to settle
    const auto clipped = hardClip (dry, 1.0f);
    const auto out = runPunch (punch, dry, clipped, settings (0.0f));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], clipped[i], 1e-4f * std::abs (clipped[i]) + 1e-9f) << i;
}

// A signal of constant magnitude has equal fast and slow envelopes, so the
// transient ratio sits at 1, below every threshold: no punch, even clipped.
// (A sine's peak follower sits about pi/2 above its average follower, above
// the thresholds of sensitivities over about 15 %; at 0 % it stays below.)
TEST (Punch, SteadySignalNeverTriggers)
{
    struct Case
    {
        const char* name;
        std::vector<float> dry;
        float sensitivity;
    };
    std::vector<float> sine (96000);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float> (std::sin (2 * M_PI * 1000.0 * static_cast<double> (i) / rate));
    const Case cases[] = { { "square, sensitivity 100", square (0.8f, 96000), 100.0f },
                           { "square, sensitivity 50", square (0.8f, 96000), 50.0f },
                           { "sine, sensitivity 0", sine, 0.0f } };
    for (const Case& c : cases)
    {
        Punch punch;
        punch.prepare (rate);
        const auto clipped = hardClip (c.dry, 0.5f);
        // Let the envelopes settle with punch off, then turn it fully on.
        runPunch (punch, c.dry, clipped, settings (0.0f, c.sensitivity));
        float highest = 0;
        for (size_t start = 0; start < c.dry.size(); start += 64)
        {
            std::vector<float> d (c.dry.begin() + static_cast<long> (start),
                                  c.dry.begin() + static_cast<long> (start + 64));
            runPunch (punch, d, hardClip (d, 0.5f), settings (100.0f, c.sensitivity));
            highest = std::max (highest, punch.getGain (0));
        }
        EXPECT_LE (highest, 1.0002f) << c.name;
    }
}

// A click riding on a large DC offset: the full-band detector (20 Hz) sees
// the offset plus the click against a clipped output of 0.5 and punches; from
// 21.5 Hz the detector is high-passed, sees only the click, which is no
// louder than the output, and leaves the gain at 1.
TEST (Punch, FocusAboveTwentyOneHertzHighPassesDetector)
{
    for (const float focus : { 20.0f, 21.5f })
    {
        Punch punch;
        punch.prepare (rate);
        std::vector<float> dry (96000, 1.0f);
        for (size_t i = 96000 - 4800; i < 96000 - 4800 + 96; ++i)
            dry[i] = 1.5f;
        const std::vector<float> clipped (dry.size(), 0.5f);
        float highest = 0;
        for (size_t start = 0; start < dry.size(); start += 32)
        {
            std::vector<float> d (dry.begin() + static_cast<long> (start),
                                  dry.begin() + static_cast<long> (start + 32));
            runPunch (punch, d, std::vector<float> (32, 0.5f), settings (start < 48000 ? 0.0f : 100.0f, 100.0f, focus));
            if (start >= 48000)
                highest = std::max (highest, punch.getGain (0));
        }
        if (focus < 21.0f)
            EXPECT_GT (highest, 1.3f);
        else
            EXPECT_EQ (highest, 1.0f);
    }
}

TEST (Punch, TransientMonitorIsSilentWithoutTransients)
{
    Punch punch;
    punch.prepare (rate);
    const auto dry = square (0.8f, 48000);
    const auto clipped = hardClip (dry, 0.5f);
    runPunch (punch, dry, clipped, settings (0.0f));
    const auto out = runPunch (punch, dry, clipped, settings (100.0f, 50.0f, 20.0f, true));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;

    // With transients, the monitor plays exactly what punch adds.
    Punch withHits;
    withHits.prepare (rate);
    const auto hits = kicks (2.0, 48000);
    const auto hitsClipped = hardClip (hits, 1.0f);
    Punch plain;
    plain.prepare (rate);
    const auto monitored = runPunch (withHits, hits, hitsClipped, settings (100.0f, 100.0f, 20.0f, true));
    const auto punched = runPunch (plain, hits, hitsClipped, settings (100.0f, 100.0f));
    float added = 0;
    for (size_t i = 0; i < hits.size(); ++i)
    {
        ASSERT_NEAR (monitored[i], punched[i] - hitsClipped[i], 1e-6f) << i;
        added = std::max (added, std::abs (monitored[i]));
    }
    EXPECT_GT (added, 0.1f);
}

TEST (Punch, GainStaysBetweenOneAndFour)
{
    std::mt19937 gen (4);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> dry (48000);
    for (size_t i = 0; i < dry.size(); ++i)
        dry[i] = (i % 1200 < 30 ? 8.0f : 0.05f) * u (gen); // sharp bursts over a quiet bed
    const auto clipped = hardClip (dry, 0.3f);

    Punch punch;
    punch.prepare (rate);
    float lowest = 10, highest = 0;
    for (size_t i = 0; i < dry.size(); ++i)
    {
        std::vector<float> d { dry[i] }, c { clipped[i] };
        runPunch (punch, d, c, settings (100.0f, 100.0f, 20.0f, false, 0.1f));
        lowest = std::min (lowest, punch.getGain (0));
        highest = std::max (highest, punch.getGain (0));
    }
    EXPECT_GE (lowest, 1.0f);
    EXPECT_LE (highest, 4.0f);
    EXPECT_GT (highest, 3.5f); // the bursts do drive it to the limit
}

// Kicks clipped by about 6 dB: punch at 100 % gives back crest factor, and
// the true-peak stage still holds the ceiling after it.
TEST (Punch, RestoresCrestFactorOfClippedKicks)
{
    const int n = 96000;
    const auto dry = kicks (2.0, n);
    auto crestAfter = [&] (float amount, float& peakAfterLimiter) {
        ostra::Clipper clipper;
        clipper.prepare (rate);
        ostra::Clipper::Settings cs; // ceiling 1, hard clip
        std::vector<float> wet = dry;
        std::vector<float> ramp (static_cast<size_t> (n), 1.0f);
        float* ch[] = { wet.data() };
        float gr = 0;
        ostra::clipBlock (clipper, ch, 1, n, 1, cs, ramp.data(), 0.0f, &gr);
        EXPECT_GT (gr, 5.0f);

        Punch punch;
        punch.prepare (rate);
        wet = runPunch (punch, dry, wet, settings (amount, 50.0f));
        double peak = 0, sum = 0;
        for (const float v : wet)
        {
            peak = std::max (peak, static_cast<double> (std::abs (v)));
            sum += static_cast<double> (v) * v;
        }

        ostra::TruePeak limiter;
        limiter.prepare (rate, 2, 512);
        float* lch[] = { wet.data() };
        limiter.process (lch, 1, n, 1.0f, 120.0f, true, 1.0f);
        peakAfterLimiter = 0;
        for (const float v : wet)
            peakAfterLimiter = std::max (peakAfterLimiter, std::abs (v));
        return peak / std::sqrt (sum / n);
    };
    float limitedPlain = 0, limitedPunched = 0;
    const double plain = crestAfter (0.0f, limitedPlain);
    const double punched = crestAfter (100.0f, limitedPunched);
    EXPECT_GT (20 * std::log10 (punched / plain), 1.0) << plain << " " << punched;
    EXPECT_LE (limitedPlain, 1.0f);
    EXPECT_LE (limitedPunched, 1.0f);
}
// Huge, infinite or NaN samples in the detector's input, with the clipped
// signal silent or not: the punch gain stays finite and between 1 and 4 (a
// huge detector level over a silent output used to make it 0 x infinity,
// NaN for good), and once clean audio has run for a while the stage plays
// exactly as one that never saw them.
TEST (Punch, AnyInputLeavesItsStateFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float value : { 1.0e32f, 3.0e38f, inf, -inf, nan })
        for (const float clippedDuring : { 0.0f, 0.5f })
        {
            SCOPED_TRACE (std::to_string (value) + ", clipped " + std::to_string (clippedDuring));
            const int n = (int) rate * 2, badFrom = 4800, badTo = 9600;
            auto detector = kicks (1.5, n);
            auto clipped = hardClip (detector, 0.7f);
            auto disturbed = detector, disturbedClipped = clipped;
            for (int i = badFrom; i < badTo; ++i)
            {
                disturbed[(size_t) i] = value;
                disturbedClipped[(size_t) i] = clippedDuring;
            }

            Punch punch, fresh;
            punch.prepare (rate);
            fresh.prepare (rate);
            const auto s = settings (80.0f);
            std::vector<float> out, expected;
            for (int start = 0; start < n; start += 256)
            {
                const int count = std::min (256, n - start);
                std::vector<float> a (disturbedClipped.begin() + start, disturbedClipped.begin() + start + count);
                std::vector<float> b (clipped.begin() + start, clipped.begin() + start + count);
                const float* d[] = { disturbed.data() + start };
                const float* e[] = { detector.data() + start };
                float* pa[] = { a.data() };
                float* pb[] = { b.data() };
                punch.process (pa, d, 1, count, s);
                fresh.process (pb, e, 1, count, s);
                ASSERT_TRUE (std::isfinite (punch.getGain (0))) << start;
                ASSERT_GE (punch.getGain (0), 1.0f) << start;
                ASSERT_LE (punch.getGain (0), 4.0f) << start;
                out.insert (out.end(), a.begin(), a.end());
                expected.insert (expected.end(), b.begin(), b.end());
            }
            // A second after the disturbance every envelope has forgotten it.
            for (int i = badTo + (int) rate; i < n; ++i)
                ASSERT_NEAR (out[(size_t) i], expected[(size_t) i], 1e-5f) << i;
        }
}
} // namespace

namespace
{
// Both channels of a pair are processed side by side; each must come out
// exactly as that channel alone would, for every kind of setting and for
// input with huge and non-finite samples, including a channel whose gain has
// to glide back to 1 after punch is switched off.
TEST (Punch, AStereoPairGivesEachChannelWhatItWouldGetAlone)
{
    struct Case
    {
        const char* name;
        Punch::Settings first, second;
    };
    const Case cases[] = {
        { "off", settings (0.0f), settings (0.0f) },
        { "on", settings (100.0f, 80.0f, 20.0f, false, 0.5f), settings (60.0f, 30.0f) },
        { "focused", settings (70.0f, 50.0f, 150.0f), settings (70.0f, 50.0f, 300.0f) },
        { "monitor", settings (100.0f, 100.0f, 20.0f, true), settings (40.0f, 20.0f, 80.0f, true) },
        { "on, then off", settings (100.0f, 100.0f), settings (0.0f) },
        { "switched off", settings (90.0f),
          Punch::Settings::fromParameters (false, 90.0f, 50.0f, 3.0f, 120.0f, 20.0f, true) },
    };

    const int n = 24000;
    const auto left = kicks (2.0, n);
    auto right = square (1.4f, n, 37);
    std::mt19937 gen (9);
    std::uniform_real_distribution<float> u (-0.3f, 0.3f);
    for (auto& v : right)
        v += u (gen);
    auto rightDetector = right;
    rightDetector[5000] = std::numeric_limits<float>::quiet_NaN();
    rightDetector[5001] = std::numeric_limits<float>::infinity();
    rightDetector[9000] = 3.0e38f;
    const auto leftClipped = hardClip (left, 0.8f);
    const auto rightClipped = hardClip (right, 0.6f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Punch pair, monoLeft, monoRight;
        for (Punch* p : { &pair, &monoLeft, &monoRight })
            p->prepare (rate);
        auto pairLeft = leftClipped, pairRight = rightClipped, aloneLeft = leftClipped, aloneRight = rightClipped;
        for (int start = 0, block = 0; start < n; start += 300, ++block)
        {
            const int count = std::min (300, n - start);
            const auto& s = start < n / 2 ? c.first : c.second;
            const float* d[] = { left.data() + start, rightDetector.data() + start };
            float* y[] = { pairLeft.data() + start, pairRight.data() + start };
            pair.process (y, d, 2, count, s);
            const float* dl[] = { left.data() + start };
            const float* dr[] = { rightDetector.data() + start };
            float* yl[] = { aloneLeft.data() + start };
            float* yr[] = { aloneRight.data() + start };
            monoLeft.process (yl, dl, 1, count, s);
            monoRight.process (yr, dr, 1, count, s);
            ASSERT_EQ (pair.getGain (0), monoLeft.getGain (0)) << start;
            ASSERT_EQ (pair.getGain (1), monoRight.getGain (0)) << start;
        }
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (std::bit_cast<std::uint32_t> (pairLeft[(size_t) i]),
                       std::bit_cast<std::uint32_t> (aloneLeft[(size_t) i]))
                << "left " << i;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (pairRight[(size_t) i]),
                       std::bit_cast<std::uint32_t> (aloneRight[(size_t) i]))
                << "right " << i;
        }
        // The material does make the gains move where punch is on.
        if (c.first.amount > 0.0f)
        {
            EXPECT_NE (leftClipped, pairLeft);
        }
    }
}
} // namespace
