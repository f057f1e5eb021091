#include "DSP/Character.h"

#include "ReferenceCurves.h"

#include <gtest/gtest.h>

namespace
{
using ostra::Character;

constexpr float clean = 0.0f;
constexpr float warm = 1.0f / 3.0f;
constexpr float analog = 2.0f / 3.0f;
constexpr float fold = 1.0f;

struct CurveValue
{
    const char* name;
    float morph;
    float x;
    double expected;
    double tolerance;
};

class CharacterValues : public ::testing::TestWithParam<CurveValue>
{};

// The published values of the curves at the default softness (shape 0.25).
TEST_P (CharacterValues, MatchesPublishedValueAtDefaultShape)
{
    const CurveValue& c = GetParam();
    EXPECT_NEAR (Character::morph (c.x, c.morph, 0.25f), c.expected, c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Table, CharacterValues,
                          ::testing::Values (CurveValue { "Clean(0.5)", clean, 0.5f, 0.5, 1e-7 },
                                             CurveValue { "Clean(1.0)", clean, 1.0f, 0.9493, 5e-5 },
                                             CurveValue { "Warm(0.5)", warm, 0.5f, 0.7205, 5e-5 },
                                             CurveValue { "Analog(0.5)", analog, 0.5f, 0.8414, 5e-5 },
                                             CurveValue { "Analog(-0.5)", analog, -0.5f, -0.7079, 5e-5 },
                                             CurveValue { "Fold(0.5)", fold, 0.5f, 0.9877, 5e-5 },
                                             CurveValue { "Fold(1.0)", fold, 1.0f, -0.309, 5e-4 }));

// The whole surface (input, morph, shape) against the straightforward model.
TEST (Character, AgreesWithReferenceAcrossMorphAndShape)
{
    for (const float shape : { 0.0f, 0.25f, 0.5f, 0.8f, 1.0f })
        for (const float m : { 0.0f, 0.1f, warm, 0.5f, analog, 0.8f, 0.95f, fold })
            for (float x = -3.0f; x <= 3.0f; x += 0.0137f)
                ASSERT_NEAR (Character::morph (x, m, shape), reference::morph (x, m, shape), 2e-6)
                    << "x " << x << " morph " << m << " shape " << shape;
}

TEST (Character, HalfwayBlendsWarmAndAnalogEqually)
{
    for (float x = -2.0f; x <= 2.0f; x += 0.01f)
    {
        const double half = 0.5 * reference::warm (x, 0.25) + 0.5 * reference::analog (x, 0.25);
        ASSERT_NEAR (Character::morph (x, 0.5f, 0.25f), half, 2e-6) << x;
    }
}

TEST (Character, MorphOutsideRangeIsClamped)
{
    for (float x = -2.0f; x <= 2.0f; x += 0.05f)
    {
        EXPECT_EQ (Character::morph (x, -0.7f, 0.25f), Character::morph (x, 0.0f, 0.25f));
        EXPECT_EQ (Character::morph (x, 1.8f, 0.25f), Character::morph (x, 1.0f, 0.25f));
    }
}

TEST (Character, CleanAtShapeZeroIsHardClip)
{
    for (float x = -4.0f; x <= 4.0f; x += 0.01f)
    {
        const float expected = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
        ASSERT_EQ (Character::morph (x, clean, 0.0f), expected) << x;
    }
}

TEST (Character, SaturatingCurvesReachFullScaleWhereExpected)
{
    for (const float shape : { 0.0f, 0.25f, 1.0f })
    {
        EXPECT_EQ (Character::morph (1.0f, warm, shape), 1.0f);
        EXPECT_EQ (Character::morph (-1.0f, warm, shape), -1.0f);
        // Analog: the positive half is full at 1 / 1.15 of the ceiling, the
        // negative half only at 1 / 0.85.
        EXPECT_EQ (Character::morph (0.9f, analog, shape), 1.0f);
        EXPECT_GT (Character::morph (-1.0f, analog, shape), -1.0f);
        EXPECT_EQ (Character::morph (-1.2f, analog, shape), -1.0f);
        for (float x = 1.0f; x < 20.0f; x += 0.37f)
        {
            EXPECT_EQ (Character::morph (x, warm, shape), 1.0f);
            EXPECT_EQ (Character::morph (-x, warm, shape), -1.0f);
            EXPECT_EQ (Character::morph (x, analog, shape), 1.0f);
            EXPECT_EQ (Character::morph (-x - 0.2f, analog, shape), -1.0f);
        }
    }
}

TEST (Character, FoldAtShapeOneIsQuarterSine)
{
    EXPECT_NEAR (Character::morph (1.0f, fold, 1.0f), 1.0f, 1e-7);
    EXPECT_NEAR (Character::morph (2.0f, fold, 1.0f), 0.0f, 1e-6);
    for (float x = -50.0f; x <= 50.0f; x += 0.173f)
        ASSERT_LE (std::abs (Character::morph (x, fold, 0.3f)), 1.0f);
}
} // namespace
