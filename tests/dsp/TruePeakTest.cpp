#include "DSP/TruePeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using ostra::TruePeak;

struct Stereo
{
    std::vector<float> l, r;
    float* ptrs[2];
    Stereo (std::vector<float> a, std::vector<float> b) : l (std::move (a)), r (std::move (b)) { ptrs[0] = l.data(); ptrs[1] = r.data(); }
    Stereo (const Stereo& o) : Stereo (o.l, o.r) {}
};

void run (TruePeak& tp, Stereo& s, int block, float ceiling, float release, bool detector, float link)
{
    const int n = static_cast<int> (s.l.size());
    for (int start = 0; start < n; start += block)
    {
        float* p[2] = { s.l.data() + start, s.r.data() + start };
        tp.process (p, 2, std::min (block, n - start), ceiling, release, detector, link);
    }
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

TEST (TruePeak, FullScaleSquareNeverExceedsCeiling)
{
    const float ceiling = std::pow (10.0f, -0.3f / 20.0f);
    for (const bool detector : { false, true })
    {
        TruePeak tp;
        tp.prepare (44100, 2, 512);
        std::vector<float> sq (44100);
        for (size_t i = 0; i < sq.size(); ++i)
            sq[i] = ((i / 50) % 2) ? -1.0f : 1.0f;
        Stereo s (sq, sq);
        run (tp, s, 512, ceiling, 120.0f, detector, 1.0f);
        float peak = 0;
        for (size_t i = 0; i < sq.size(); ++i)
            peak = std::max ({ peak, std::abs (s.l[i]), std::abs (s.r[i]) });
        EXPECT_LE (peak, ceiling) << detector;
        EXPECT_LE (ceiling, 0.9661f);
        // Sample peaks: the look-ahead gain settles at exactly the needed
        // gain. True peaks: the square's edges ring above full scale on the
        // up-sampled copy, so the gain goes lower.
        if (detector)
            EXPECT_LT (std::abs (s.l.back()), 0.95f * ceiling);
        else
            EXPECT_NEAR (std::abs (s.l.back()), ceiling, 1e-6f);
    }
}

// A lone full-scale sample with the detector off is still held to the
// ceiling when it leaves, and the meter holds its level until taken.
TEST (TruePeak, LoneSampleIsClampedAndMetered)
{
    TruePeak tp;
    tp.prepare (48000, 2, 512);
    const int h = tp.getLatency();
    Stereo s (std::vector<float> (1024, 0.0f), std::vector<float> (1024, 0.0f));
    s.l[10] = 1.0f;
    run (tp, s, 1024, 0.5f, 120.0f, false, 0.0f);
    EXPECT_GT (s.l[static_cast<size_t> (10 + h)], 0.0f);
    EXPECT_LE (s.l[static_cast<size_t> (10 + h)], 0.5f);
    EXPECT_EQ (tp.takeHeldLevel(), 1.0f);
    EXPECT_EQ (tp.getHeldLevel(), 0.0f);
}

// A sine at a quarter of the rate sampled 45 degrees off its peaks: every
// sample is at 0.707 of the true peak, which only the 4x detector sees.
TEST (TruePeak, DetectorSeesInterSamplePeaks)
{
    const int n = 48000;
    std::vector<float> tone (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        tone[static_cast<size_t> (i)] = static_cast<float> (std::sin (M_PI / 2 * i + M_PI / 4));

    for (const bool detector : { false, true })
    {
        TruePeak tp;
        tp.prepare (48000, 2, 512);
        // The tone's abrupt start rings on the up-sampled copy; measure after it.
        Stereo onset (std::vector<float> (tone.begin(), tone.begin() + 4800), std::vector<float> (tone.begin(), tone.begin() + 4800));
        run (tp, onset, 512, 0.9f, 120.0f, detector, 1.0f);
        tp.takeHeldLevel();
        Stereo rest (std::vector<float> (tone.begin() + 4800, tone.end()), std::vector<float> (tone.begin() + 4800, tone.end()));
        run (tp, rest, 512, 0.9f, 120.0f, detector, 1.0f);
        const float held = tp.takeHeldLevel();
        const float settled = std::abs (rest.l.back());
        if (detector)
        {
            EXPECT_NEAR (held, 1.0f, 0.01f);
            EXPECT_NEAR (settled, 0.9f * std::sqrt (0.5f), 0.01f); // the true peak sits at the ceiling
        }
        else
        {
            EXPECT_NEAR (held, std::sqrt (0.5f), 1e-6f);
            EXPECT_NEAR (settled, std::sqrt (0.5f), 1e-6f); // below the ceiling: untouched
        }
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
        EXPECT_NEAR (s.l[last] / loud[last - h], 0.5f, 1e-5f) << link;
        EXPECT_NEAR (s.r[last] / quiet[last - h], 1.0f + link * (0.5f - 1.0f), 1e-4f) << link;
        if (link == 0.0f)
        {
            for (size_t i = h; i < quiet.size(); ++i)
                ASSERT_EQ (s.r[i], quiet[i - h]) << i;
        }
    }
}

// The stage with the detector off against a plain model: delay line,
// full-scan window minimum, link, attack and release, final clamp.
TEST (TruePeak, MatchesPlainModelSampleForSample)
{
    const double rate = 44100;
    for (const float link : { 0.0f, 0.3f, 1.0f })
        for (const float release : { 1.0f, 40.0f, 500.0f })
        {
            TruePeak tp;
            tp.prepare (rate, 2, 300);
            const int L = 66, H = 126;
            const float c = 0.8f;
            const double f = std::min (1000.0 / release, 0.49 * rate);
            const float rc = static_cast<float> (1 - std::exp (-2 * M_PI * f / rate));

            const Stereo in (noise (20000, 1.3f, 5), noise (20000, 0.9f, 6));
            Stereo out = in;
            run (tp, out, 700, c, release, false, link); // 700 > 300: processed in pieces

            std::vector<float> ring[2] = { std::vector<float> (H + 1, 0.0f), std::vector<float> (H + 1, 0.0f) };
            std::vector<float> window[2] = { std::vector<float> (L, 1.0f), std::vector<float> (L, 1.0f) };
            float gain[2] = { 1, 1 };
            int wp = 0, pos = 0;
            const std::vector<float>* x[2] = { &in.l, &in.r };
            const std::vector<float>* y[2] = { &out.l, &out.r };
            for (size_t i = 0; i < in.l.size(); ++i)
            {
                float delayed[2], m[2];
                for (int ch = 0; ch < 2; ++ch)
                {
                    delayed[ch] = ring[ch][static_cast<size_t> ((wp + 1) % (H + 1))];
                    ring[ch][static_cast<size_t> (wp)] = (*x[ch])[i];
                    const float e = std::abs ((*x[ch])[i]);
                    window[ch][static_cast<size_t> (pos)] = e > c ? c / e : 1.0f;
                    m[ch] = *std::min_element (window[ch].begin(), window[ch].end());
                }
                const float linked = std::min (m[0], m[1]);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float target = m[ch] + (linked - m[ch]) * link;
                    if (gain[ch] > target)
                        gain[ch] = std::max (target, gain[ch] + (target - gain[ch]) / static_cast<float> (L));
                    else
                        gain[ch] += (target - gain[ch]) * rc;
                    const float expected = std::clamp (delayed[ch] * gain[ch], -c, c);
                    ASSERT_EQ ((*y[ch])[i], expected) << "ch " << ch << " sample " << i << " link " << link << " release " << release;
                }
                pos = (pos + 1) % L;
                wp = (wp + 1) % (H + 1);
            }
        }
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
} // namespace
