#include "DSP/Loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
using ostra::Loudness;

struct Segment
{
    double dbfs; // peak level of a 1 kHz sine in both channels; -999 for silence
    double seconds;
};

// Feeds a stereo 1 kHz sine sequence (continuous phase) in blocks and calls
// `after` with the time in seconds after every block.
void feed (Loudness& meter, double rate, const std::vector<Segment>& segments, int blockSize,
           const std::function<void (double)>& after = {})
{
    std::vector<float> l (static_cast<size_t> (blockSize)), r (static_cast<size_t> (blockSize));
    const float* channels[] = { l.data(), r.data() };
    long long n = 0;
    for (const Segment& s : segments)
    {
        const double amplitude = s.dbfs < -900 ? 0.0 : std::pow (10.0, s.dbfs / 20.0);
        long long remaining = std::llround (s.seconds * rate);
        while (remaining > 0)
        {
            const int count = static_cast<int> (std::min<long long> (remaining, blockSize));
            for (int i = 0; i < count; ++i)
            {
                const float v = static_cast<float> (
                    amplitude * std::sin (2 * M_PI * 1000.0 * static_cast<double> (n + i) / rate));
                l[static_cast<size_t> (i)] = v;
                r[static_cast<size_t> (i)] = v;
            }
            meter.process (channels, 2, count);
            n += count;
            remaining -= count;
            if (after)
                after (static_cast<double> (n) / rate);
        }
    }
}

// BS.1770's published K-weighting coefficients at 48 kHz.
TEST (Loudness, KWeightingAt48kHzMatchesPublishedCoefficients)
{
    const auto k = Loudness::kWeighting (48000.0);
    struct Coefficient
    {
        const char* name;
        double actual, published;
    };
    const Coefficient table[] = {
        { "shelf b0", k[0].b0, 1.53512485958697 },
        { "shelf b1", k[0].b1, -2.69169618940638 },
        { "shelf b2", k[0].b2, 1.19839281085285 },
        { "shelf a1", k[0].a1, -1.69065929318241 },
        { "shelf a2", k[0].a2, 0.73248077421585 },
        { "high-pass b0", k[1].b0, 1.0 },
        { "high-pass b1", k[1].b1, -2.0 },
        { "high-pass b2", k[1].b2, 1.0 },
        { "high-pass a1", k[1].a1, -1.99004745483398 },
        { "high-pass a2", k[1].a2, 0.99007225036621 },
    };
    for (const auto& c : table)
        EXPECT_LE (std::abs (c.actual - c.published), 5e-12 * std::abs (c.published)) << c.name << " " << c.actual;
}

struct EbuCase
{
    std::string name;
    std::vector<Segment> segments;
    double expectedIntegrated;
    bool checkShortTermAtEnd;
};

class EbuTech3341 : public ::testing::TestWithParam<std::tuple<double, EbuCase>>
{};

// The minimum-requirement signals of EBU Tech 3341 for integrated loudness
// (stereo 1 kHz sine sequences), each within +-0.1 LU.
TEST_P (EbuTech3341, IntegratedWithinATenthOfALu)
{
    const auto& [rate, c] = GetParam();
    Loudness meter;
    meter.prepare (rate);
    feed (meter, rate, c.segments, 512);
    EXPECT_NEAR (meter.getIntegrated(), c.expectedIntegrated, 0.1) << c.name << " at " << rate;
    if (c.checkShortTermAtEnd)
    {
        EXPECT_NEAR (meter.getShortTerm(), c.expectedIntegrated, 0.1) << c.name << " at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, EbuTech3341,
    ::testing::Combine (
        ::testing::Values (44100.0, 48000.0),
        ::testing::Values (EbuCase { "1: -23 dBFS 20 s", { { -23, 20 } }, -23.0, true },
                           EbuCase { "2: -33 dBFS 20 s", { { -33, 20 } }, -33.0, true },
                           EbuCase { "3: relative gate", { { -36, 10 }, { -23, 60 }, { -36, 10 } }, -23.0, false },
                           EbuCase { "4: both gates",
                                     { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } },
                                     -23.0,
                                     false },
                           EbuCase { "5: level steps", { { -26, 20 }, { -20, 20.1 }, { -26, 20 } }, -23.0, false })));

// EBU Tech 3341 short-term case: -20 dBFS for 1.34 s and -30 dBFS for 1.66 s,
// five times: every 3 s window holds -23 LUFS.
TEST (Loudness, ShortTermOfAlternatingLevelsIsConstant)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        std::vector<Segment> seq;
        for (int i = 0; i < 5; ++i)
        {
            seq.push_back ({ -20, 1.34 });
            seq.push_back ({ -30, 1.66 });
        }
        Loudness meter;
        meter.prepare (rate);
        int checked = 0;
        feed (meter, rate, seq, 480, [&] (double t) {
            if (t >= 3.0)
            {
                EXPECT_NEAR (meter.getShortTerm(), -23.0, 0.1) << "t " << t << " at " << rate;
                ++checked;
            }
        });
        EXPECT_GT (checked, 100);
    }
}

// 3 s tone bursts at -23 dBFS starting anywhere within a 100 ms step: the
// highest short-term reading after each is -23 LUFS.
TEST (Loudness, ShortTermMaximumOfThreeSecondBurst)
{
    for (const double rate : { 44100.0, 48000.0 })
        for (const double offset : { 0.0, 0.013, 0.037, 0.05, 0.071, 0.099 })
        {
            Loudness meter;
            meter.prepare (rate);
            float highest = Loudness::undefined;
            feed (meter, rate, { { -999, 1.0 + offset }, { -23, 3.0 }, { -999, 1.0 } }, 64,
                  [&] (double) { highest = std::max (highest, meter.getShortTerm()); });
            EXPECT_NEAR (highest, -23.0, 0.1) << "offset " << offset << " at " << rate;
        }
}

TEST (Loudness, FullScaleMinusTwentySineReadsMinusTwenty)
{
    Loudness meter;
    meter.prepare (48000.0);
    feed (meter, 48000.0, { { -20, 3.5 } }, 512);
    EXPECT_NEAR (meter.getShortTerm(), -20.0, 0.01);
    EXPECT_NEAR (meter.getIntegrated(), -20.0, 0.01);
}

TEST (Loudness, UndefinedUntilFirstStepAndFirstBlock)
{
    Loudness meter;
    meter.prepare (48000.0);
    EXPECT_EQ (meter.getIntegrated(), -200.0f);
    EXPECT_EQ (meter.getShortTerm(), -200.0f);
    feed (meter, 48000.0, { { -20, 0.6 } }, 240, [&] (double t) {
        const bool stepDone = t >= 0.1 - 1e-9;
        const bool blockDone = t >= 0.4 - 1e-9;
        EXPECT_EQ (meter.getShortTerm() != -200.0f, stepDone) << t;
        EXPECT_EQ (meter.getIntegrated() != -200.0f, blockDone) << t;
    });
}

TEST (Loudness, SilenceAndVeryQuietBlocksStayOutOfIntegrated)
{
    Loudness meter;
    meter.prepare (48000.0);
    feed (meter, 48000.0, { { -999, 5.0 } }, 512);
    EXPECT_EQ (meter.getIntegrated(), -200.0f);
    EXPECT_EQ (meter.getShortTerm(), -200.0f);

    feed (meter, 48000.0, { { -75, 5.0 } }, 512);
    EXPECT_EQ (meter.getIntegrated(), -200.0f);     // below the absolute gate
    EXPECT_NEAR (meter.getShortTerm(), -75.0, 0.1); // but measured short-term

    // 5 s of -20 dBFS: 47 gating blocks wholly inside it and three that
    // straddle the step up, holding 3, 2 and 1 of their four steps at -20.
    feed (meter, 48000.0, { { -20, 5.0 } }, 512);
    EXPECT_NEAR (meter.getIntegrated(), -20.0 + 10.0 * std::log10 ((47.0 + 0.75 + 0.5 + 0.25) / 50.0), 0.05);

    meter.reset();
    EXPECT_EQ (meter.getIntegrated(), -200.0f);
    EXPECT_EQ (meter.getShortTerm(), -200.0f);
}

// An hour of a stationary signal (noise plus a tone, one second repeated):
// the integrated value stays where it was after the first minute.
TEST (Loudness, HourLongProgrammeDoesNotDrift)
{
    const double rate = 48000.0;
    const int second = 48000;
    std::vector<float> l (static_cast<size_t> (second)), r (static_cast<size_t> (second));
    std::mt19937 gen (17);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    for (int i = 0; i < second; ++i)
    {
        const float tone = static_cast<float> (0.1 * std::sin (2 * M_PI * 440.0 * i / rate));
        l[static_cast<size_t> (i)] = tone + noise (gen);
        r[static_cast<size_t> (i)] = 0.5f * tone + noise (gen);
    }

    Loudness meter;
    meter.prepare (rate);
    float afterMinute = 0;
    for (int s = 0; s < 3600; ++s)
    {
        for (int start = 0; start < second; start += 512)
        {
            const float* channels[] = { l.data() + start, r.data() + start };
            meter.process (channels, 2, std::min (512, second - start));
        }
        if (s == 59)
            afterMinute = meter.getIntegrated();
    }
    EXPECT_GT (afterMinute, -30.0f);
    EXPECT_NEAR (meter.getIntegrated(), afterMinute, 0.01);
    EXPECT_NEAR (meter.getShortTerm(), afterMinute, 0.1);
}
} // namespace

namespace
{
// Different material on the two channels: the stereo reading is the sum of
// the powers each channel reads on its own (each channel is K-weighted
// with its own filters, in the same way as a mono meter does it).
TEST (Loudness, StereoReadsTheSumOfEachChannelsPower)
{
    const double rate = 48000.0;
    const int n = static_cast<int> (rate * 3.5);
    std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
    std::mt19937 gen (5);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        left[(size_t) i] = static_cast<float> (0.25 * std::sin (2 * M_PI * 1000.0 * t));
        right[(size_t) i] = static_cast<float> (0.5 * std::sin (2 * M_PI * 60.0 * t)
                                                + 0.1 * std::sin (2 * M_PI * 8000.0 * t))
            + noise (gen);
    }

    Loudness stereo, leftAlone, rightAlone;
    for (Loudness* m : { &stereo, &leftAlone, &rightAlone })
        m->prepare (rate);
    for (int start = 0; start < n; start += 480)
    {
        const int count = std::min (480, n - start);
        const float* both[] = { left.data() + start, right.data() + start };
        stereo.process (both, 2, count);
        leftAlone.process (both, 1, count);
        rightAlone.process (both + 1, 1, count);
    }
    const auto power = [] (double lufs) { return std::pow (10.0, (lufs + 0.691) / 10.0); };
    const double expected = 10.0 * std::log10 (power (leftAlone.getShortTerm()) + power (rightAlone.getShortTerm()))
        - 0.691;
    // The channels read several dB apart, so a channel counted twice or
    // filtered with the other's state would be far off.
    ASSERT_GT (std::abs (leftAlone.getShortTerm() - rightAlone.getShortTerm()), 3.0f);
    EXPECT_NEAR (stereo.getShortTerm(), expected, 0.001);
    // The integrated reading comes from a histogram of 0.1 LU bins.
    const double expectedIntegrated =
        10.0 * std::log10 (power (leftAlone.getIntegrated()) + power (rightAlone.getIntegrated())) - 0.691;
    EXPECT_NEAR (stereo.getIntegrated(), expectedIntegrated, 0.1);
}
} // namespace
