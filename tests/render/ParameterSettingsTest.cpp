/*
 * Tests for applySettings, which writes a list of id/text pairs into a processor's parameter store
 * and returns an empty string on success or an error naming the id. Each case uses a new
 * processor, so every parameter starts at its default. Accepted text must land in the parameter's
 * own units. Later pairs for the same id override earlier ones. A refused pair must leave the
 * whole stored state unchanged.
 */
#include "ParameterSettings.h"

#include "Processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using ostra::render::applySettings;
using ostra::render::ParameterSetting;

// One accepted id/text pair and the raw value the store must hold afterwards.
struct Accepted
{
    const char* id;
    const char* text;
    float expected; // in the parameter's own units
};

// What a user types and what the parameter holds afterwards, across the
// three kinds, both range ends and a skewed range.
const Accepted acceptedCases[] = {
    { "clipDrive", "6", 6.0f },       { "clipDrive", "-24", -24.0f },   { "clipDrive", " 24.0 ", 24.0f },
    { "clipCeiling", "-1.5", -1.5f }, { "clipMix", "0", 0.0f },         { "clipMix", "37.5", 37.5f },
    { "charBias", "-0.25", -0.25f },  { "punchAttack", "6.99", 6.99f }, { "punchFocus", "20000", 20000.0f },
    { "masterRelease", "1", 1.0f },   { "charOn", "off", 0.0f },        { "chaosOn", "ON", 1.0f },
    { "truePeak", "false", 0.0f },    { "bypass", "true", 1.0f },       { "delta", "yes", 1.0f },
    { "autoGain", "0", 0.0f },        { "punchMonitor", "1", 1.0f },    { "oversampling", "0", 0.0f },
    { "oversampling", "4", 4.0f },    { "oversampling", "8x", 3.0f },   { "oversampling", "off", 0.0f },
};

TEST (RenderParameterSettings, SetsEachKindInItsOwnUnits)
{
    // A new processor for each case keeps one case's setting from affecting the next.
    for (const auto& c : acceptedCases)
    {
        QuenmireAudioProcessor processor;
        auto& store = processor.getParameterStore();
        const auto error = applySettings (store, { ParameterSetting { c.id, c.text } });
        EXPECT_TRUE (error.isEmpty()) << c.id << "=" << c.text << ": " << error;

        const float held = store.getRawParameterValue (c.id)->load();
        // The tolerance is 1e-4 scaled by the expected magnitude, with a floor of 1e-4. For
        // punchFocus at 20000 it is 2.0; for clipMix at 0 it is 1e-4.
        EXPECT_NEAR (held, c.expected, 1.0e-4f * std::max (1.0f, std::abs (c.expected))) << c.id << "=" << c.text;
    }
}

TEST (RenderParameterSettings, LaterSettingsWin)
{
    QuenmireAudioProcessor processor;
    auto& store = processor.getParameterStore();
    // Pairs are applied in order, so the second clipDrive setting (-5) replaces the first (3). The
    // outGain setting in between is unaffected.
    ASSERT_TRUE (applySettings (store, { { "clipDrive", "3" }, { "outGain", "-2" }, { "clipDrive", "-5" } }).isEmpty());
    EXPECT_NEAR (store.getRawParameterValue ("clipDrive")->load(), -5.0f, 1.0e-4f);
    EXPECT_NEAR (store.getRawParameterValue ("outGain")->load(), -2.0f, 1.0e-4f);
}

TEST (RenderParameterSettings, RefusesUnknownIdsAndValuesThatDoNotFit)
{
    struct Refused
    {
        const char* id;
        const char* text;
    };
    // The refused cases cover unknown ids, text that is not a plain number, NaN and infinity,
    // values just past a range end, an empty value, and text a boolean or choice parameter cannot
    // take.
    const Refused cases[] = {
        { "noSuchParameter", "1" }, { "clipdrive", "1" }, // ids are case-sensitive
        { "clipDrive", "loud" },    { "clipDrive", "6dB" },   { "clipDrive", "" },       { "clipDrive", "nan" },
        { "clipDrive", "inf" },     { "clipDrive", "24.01" }, { "clipDrive", "-30" },    { "clipMix", "101" },
        { "punchFocus", "19" },     { "bypass", "maybe" },    { "bypass", "2" },         { "charOn", "" },
        { "oversampling", "5" },    { "oversampling", "-1" }, { "oversampling", "1.5" }, { "oversampling", "32x" },
    };
    for (const auto& c : cases)
    {
        QuenmireAudioProcessor processor;
        auto& store = processor.getParameterStore();
        // Snapshotting the full state as XML lets the test confirm that a refused setting changed
        // nothing at all.
        const auto before = store.copyState().toXmlString();

        const auto error = applySettings (store, { ParameterSetting { c.id, c.text } });
        EXPECT_TRUE (error.isNotEmpty()) << c.id << "=" << c.text;
        // The error must name the id it refused and stay on one line.
        EXPECT_TRUE (error.contains (c.id)) << error;
        EXPECT_FALSE (error.containsChar ('\n')) << error;
        EXPECT_EQ (store.copyState().toXmlString(), before) << c.id << "=" << c.text;
    }
}
} // namespace
