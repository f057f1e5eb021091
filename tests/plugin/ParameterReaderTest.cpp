/*
 * Tests ParameterReader, which turns bound atomic floats into a snapshot of parameter values. An
 * unbound parameter reads as its default, and so does a non-finite one. A bool is on only above
 * one half, and the oversampling index is truncated toward zero, then clamped to 0..4. The last
 * test checks that decibelsToGain gives exactly zero at -100 dB and below.
 */
#include "Processor/ParameterReader.h"
#include "DSP/Decibels.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ostra;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (ParameterReader, MissingValuesReadAsDefaults)
{
    // A reader with nothing bound, so every value comes from the parameter table's defaults.
    ParameterReader reader;
    const auto p = reader.read();
    for (std::size_t i = 0; i < params::count; ++i)
        EXPECT_EQ (p.values[i], params::all[i].defaultValue) << params::all[i].id;
    EXPECT_EQ (p.oversamplingIndex(), 2);
}

TEST (ParameterReader, NonFiniteFloatsAndChoiceReadAsDefaults)
{
    // Each atomic is bound by address and then read by read() later in the same scope.
    std::atomic<float> drive { notANumber }, ceiling { -infinity }, oversampling { infinity };
    ParameterReader reader;
    reader.bind (params::clipDrive, &drive);
    reader.bind (params::clipCeiling, &ceiling);
    reader.bind (params::oversampling, &oversampling);

    const auto p = reader.read();
    EXPECT_EQ (p[params::clipDrive], 0.0f);
    EXPECT_EQ (p[params::clipCeiling], -0.3f);
    EXPECT_EQ (p.oversamplingIndex(), 2);
}

TEST (ParameterReader, BoolsAreOnAboveOneHalf)
{
    struct Case
    {
        float stored;
        bool on;
    };
    // Exactly 0.5 is still off, and NaN reads as off as well.
    const Case cases[] = { { 0.0f, false }, { 0.5f, false }, { 0.51f, true }, { 1.0f, true }, { notANumber, false } };
    for (const auto& c : cases)
    {
        std::atomic<float> bypass { c.stored };
        ParameterReader reader;
        reader.bind (params::bypass, &bypass);
        EXPECT_EQ (reader.read().on (params::bypass), c.on) << c.stored;
    }
}

TEST (ParameterReader, OversamplingIndexIsTruncatedAndClamped)
{
    struct Case
    {
        float stored;
        int index;
    };
    // -0.9 truncates to 0 rather than flooring to -1; 7 clamps to the top index 4.
    const Case cases[] = {
        { 0.0f, 0 }, { 1.9f, 1 }, { 3.99f, 3 }, { 4.0f, 4 }, { 7.0f, 4 }, { -0.9f, 0 }, { -3.0f, 0 }
    };
    for (const auto& c : cases)
    {
        std::atomic<float> os { c.stored };
        ParameterReader reader;
        reader.bind (params::oversampling, &os);
        EXPECT_EQ (reader.read().oversamplingIndex(), c.index) << c.stored;
    }
}

TEST (Decibels, GainFromDecibels)
{
    EXPECT_FLOAT_EQ (decibelsToGain (0.0f), 1.0f);
    EXPECT_NEAR (decibelsToGain (-6.0f), 0.501187f, 1e-6f);
    // At -100 dB the gain is exactly zero rather than 1e-5, so that level acts as silence.
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-120.0f), 0.0f);
}
