#include "DSP/ClipTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

namespace
{
using ostra::ClipTarget;

constexpr double rate = 48000.0;
constexpr int block = 480; // 10 ms

ClipTarget::Settings target (bool on, float amount = 1.0f, float speed = 40.0f, float maxDrive = 12.0f)
{
    return { on, amount, speed, maxDrive };
}

// Drives the automatic drive up to at least `level` dB by asking for more
// clipping than there is.
void raiseTo (ClipTarget& t, float level)
{
    while (t.getAutomaticDrive() < level)
        t.process (0.0f, 0.0f, block, target (true, 6.0f, 100.0f, 24.0f));
}

TEST (ClipTarget, SwitchedOffGlidesToZeroAtSixDbPerSecond)
{
    ClipTarget t;
    t.prepare (rate);
    raiseTo (t, 4.0f);
    const float start = t.getAutomaticDrive();
    int blocks = 0;
    while (t.getAutomaticDrive() > 0.0f)
    {
        const float before = t.getAutomaticDrive();
        t.process (0.0f, 0.0f, block, target (false));
        EXPECT_NEAR (before - t.getAutomaticDrive(), std::min (before, 0.06f), 1e-5f);
        ++blocks;
    }
    EXPECT_EQ (t.getAutomaticDrive(), 0.0f);
    EXPECT_NEAR (blocks * 0.01, start / 6.0, 0.011); // 4 dB in about 0.67 s
}

// Response sets the drive's speed: 0.5 dB/s at 0 %, 2.7 at 40 %, 6 at 100 %.
TEST (ClipTarget, ResponseSetsDriveSpeed)
{
    struct Case
    {
        float speed, dbPerSecond;
    };
    for (const Case c : { Case { 0.0f, 0.5f }, Case { 40.0f, 2.7f }, Case { 100.0f, 6.0f }, Case { 150.0f, 6.0f },
                          Case { -10.0f, 0.5f } })
    {
        ClipTarget t;
        t.prepare (rate);
        for (int b = 0; b < 100; ++b) // 1 s with no clipping against a 6 dB target
            t.process (0.0f, 0.0f, block, target (true, 6.0f, c.speed, 24.0f));
        EXPECT_NEAR (t.getAutomaticDrive(), c.dbPerSecond, 1e-4f) << c.speed;
    }
}

// Closed loop. Plant: every dB of automatic drive adds a dB of clipping (a
// signal that sits right at the ceiling), read one block late as in the
// chain. The drive reaches the 3 dB it needs after 0.5 s at full response;
// the clip amount's one-second smoothing lets it overshoot before it settles
// inside the deadband, where it then stays.
TEST (ClipTarget, SettlesOnRequestedAmount)
{
    ClipTarget t;
    t.prepare (rate);
    float clip = 0.0f;
    double settledAt = -1, reachedAt = -1;
    for (int b = 0; b < 1000; ++b)
    {
        const float drive = t.process (clip, clip, block, target (true, 3.0f, 100.0f));
        clip = drive;
        if (drive >= 3.0f && reachedAt < 0)
            reachedAt = (b + 1) * 0.01;
        const bool inside = std::abs (t.getSmoothedClip() - 3.0f) <= 0.25f;
        if (inside && settledAt < 0)
            settledAt = (b + 1) * 0.01;
        if (! inside)
            settledAt = -1;
    }
    EXPECT_NEAR (reachedAt, 0.5, 0.015);
    EXPECT_GT (settledAt, 0.0);
    EXPECT_LT (settledAt, 6.0);
    EXPECT_NEAR (t.getAutomaticDrive(), 3.0f, 0.5f);
}

TEST (ClipTarget, StaysWithinZeroAndMaximumDrive)
{
    std::mt19937 gen (3);
    std::uniform_real_distribution<float> reading (0.0f, 12.0f);
    for (const float maxDrive : { 0.0f, 3.0f, 24.0f })
    {
        ClipTarget t;
        t.prepare (rate);
        for (int b = 0; b < 3000; ++b)
        {
            const float r = b < 1500 ? 0.0f : reading (gen);
            const float drive = t.process (r, r, block, target (true, 6.0f, 100.0f, maxDrive));
            ASSERT_GE (drive, 0.0f);
            ASSERT_LE (drive, maxDrive);
        }
    }
}

TEST (ClipTarget, LoweringMaximumClampsAtNextBlock)
{
    ClipTarget t;
    t.prepare (rate);
    raiseTo (t, 5.0f);
    EXPECT_EQ (t.process (0.0f, 0.0f, block, target (true, 6.0f, 100.0f, 2.0f)), 2.0f);
}

// Once the smoothed clip amount is within 0.25 dB of the target the drive
// stands still.
TEST (ClipTarget, DeadbandHoldsDriveStill)
{
    ClipTarget t;
    t.prepare (rate);
    raiseTo (t, 3.0f);
    for (int b = 0; b < 2000 && std::abs (t.getSmoothedClip() - 1.1f) > 0.25f; ++b)
        t.process (1.1f, 0.5f, block, target (true, 1.0f));
    ASSERT_LE (std::abs (t.getSmoothedClip() - 1.1f), 0.25f);
    const float held = t.getAutomaticDrive();
    EXPECT_GT (held, 0.0f);
    for (int b = 0; b < 1000; ++b)
        EXPECT_EQ (t.process (1.1f, 0.5f, block, target (true, 1.0f)), held);
}

TEST (ClipTarget, SmoothsClipAmountByBlockDuration)
{
    ClipTarget t;
    t.prepare (rate);
    t.process (2.0f, 4.0f, block, target (false));
    EXPECT_NEAR (t.getSmoothedClip(), 4.0f * 0.01f, 1e-6f); // the larger channel, times T
    t.process (0.0f, 0.0f, 96000, target (false));          // T above 1 s counts as 1
    EXPECT_EQ (t.getSmoothedClip(), 0.0f);
    t.reset();
    EXPECT_EQ (t.getSmoothedClip(), 0.0f);
    EXPECT_EQ (t.getAutomaticDrive(), 0.0f);
}

} // namespace
