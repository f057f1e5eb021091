/*
 * Checks the parameter list a freshly built processor shows a host: its count and order, then each
 * parameter's ID, name, label, range, default, skew and concrete type. Further tests cover the
 * oversampling choice, the texts a host displays and parses, and where skewed ranges put a
 * normalised position. The table below drives the first test by host position, so adding, removing
 * or reordering a parameter means changing the table in step. Each test gets its own processor
 * from the fixture.
 */
#include "IsolatedOptions.h"
#include "Processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One row per host parameter, in plain (unnormalised) units; skew is compared only for float rows,
// so bool and choice rows carry 1 there, and it is never checked for them.
struct Expected
{
    const char* id;
    const char* name;
    // Any letter other than b or c falls to the float branch of the switch below.
    char kind; // b bool, f float, c choice
    // defaultValue is compared after the normalised default is mapped back through the range, so
    // it is in the parameter's own units, such as -0.3 for clipCeiling.
    float minimum, maximum, defaultValue, skew;
    // An empty string means the parameter must report no unit label at all.
    const char* label;
};

// What the host must see, in host order.
const Expected expectedParameters[] = {
    { "charOn", "Character On", 'b', 0, 1, 1, 1, "" },
    { "punchOn", "Punch Memory On", 'b', 0, 1, 1, 1, "" },
    { "chaosOn", "Chaos On", 'b', 0, 1, 0, 1, "" },
    { "clipDrive", "Drive", 'f', -24, 24, 0, 1, "dB" },
    { "clipCeiling", "Ceiling", 'f', -12, 0, -0.3f, 1, "dBTP" },
    { "clipSoftness", "Softness", 'f', 0, 100, 25, 1, "%" },
    { "clipStereoLink", "Stereo Link", 'f', 0, 100, 100, 1, "%" },
    { "clipMix", "Mix", 'f', 0, 100, 100, 1, "%" },
    { "targetOn", "Clip Target On", 'b', 0, 1, 0, 1, "" },
    { "targetAmount", "Target", 'f', 0.1f, 6, 1, 1, "dB" },
    { "targetSpeed", "Response", 'f', 0, 100, 40, 1, "%" },
    { "targetMaxDrive", "Max Drive", 'f', 0, 24, 12, 1, "dB" },
    { "charMorph", "Character Morph", 'f', 0, 100, 0, 1, "%" },
    { "charColor", "Color", 'f', 0, 100, 25, 1, "%" },
    { "charAsymmetry", "Asymmetry", 'f', 0, 100, 0, 1, "%" },
    { "charHarmonics", "Harmonics", 'f', 0, 100, 0, 1, "%" },
    { "charBias", "Bias", 'f', -1, 1, 0, 1, "" },
    { "punchAmount", "Punch", 'f', 0, 100, 0, 1, "%" },
    { "punchSensitivity", "Sensitivity", 'f', 0, 100, 50, 1, "%" },
    { "punchAttack", "Attack", 'f', 0.1f, 50, 3, 0.35f, "ms" },
    { "punchRelease", "Release", 'f', 10, 500, 120, 0.5f, "ms" },
    { "punchFocus", "Freq Focus", 'f', 20, 20000, 20, 0.3f, "Hz" },
    { "punchMonitor", "Transient Monitor", 'b', 0, 1, 0, 1, "" },
    { "oversampling", "Oversampling", 'c', 0, 4, 2, 1, "" },
    { "truePeak", "True Peak", 'b', 0, 1, 1, 1, "" },
    { "autoGain", "Auto Gain", 'b', 0, 1, 1, 1, "" },
    { "inputTrim", "Input Trim", 'f', -24, 24, 0, 1, "dB" },
    { "outGain", "Output", 'f', -24, 24, 0, 1, "dB" },
    { "masterRelease", "Release", 'f', 1, 500, 120, 0.35f, "ms" },
    { "channelLink", "Channel Link", 'f', 0, 100, 100, 1, "%" },
    { "chaosAmount", "Chaos Amount", 'f', 0, 100, 0, 1, "%" },
    { "clipMonitor", "Clip Monitor", 'b', 0, 1, 0, 1, "" },
    { "delta", "Delta", 'b', 0, 1, 0, 1, "" },
    { "bypass", "Bypass", 'b', 0, 1, 0, 1, "" },
};

// A new processor for each test, so nothing one test reads or sets reaches the next.
class ParameterLayoutTest : public testing::Test
{
protected:
    QuenmireAudioProcessor processor { isolatedOptions() };
};
} // namespace

TEST_F (ParameterLayoutTest, HostSeesAllParametersInOrderWithTheirAttributes)
{
    const auto& list = processor.getParameters();
    // Checking the count first keeps the loop from indexing past the table if the processor lists
    // more parameters than expected.
    ASSERT_EQ (list.size(), (int) std::size (expectedParameters));

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        // RangedAudioParameter is the common base carrying an ID and a normalisable range; a
        // parameter of any other kind fails here and ends that iteration.
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (withId, nullptr);

        EXPECT_EQ (withId->getParameterID(), juce::String (e.id));
        // A limit of 100 characters is longer than any expected name, so the full name is
        // compared.
        EXPECT_EQ (withId->getName (100), juce::String (e.name));
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FALSE (withId->isOrientationInverted());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (withId->getLabel(), juce::String (e.label));

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.minimum);
        EXPECT_FLOAT_EQ (range.end, e.maximum);
        // getDefaultValue is normalised to 0..1; converting it back gives the plain default,
        // compared within 1e-5 to allow for float rounding.
        EXPECT_NEAR (range.convertFrom0to1 (withId->getDefaultValue()), e.defaultValue, 1e-5f);

        switch (e.kind)
        {
            case 'b': EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr); break;
            case 'c': EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (withId), nullptr); break;
            // Only float parameters have their skew, skew symmetry and step checked; an interval
            // of 0 means the value is continuous, and a skew of 1 means a linear range.
            default:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (withId), nullptr);
                EXPECT_FLOAT_EQ (range.skew, e.skew);
                EXPECT_FALSE (range.symmetricSkew);
                EXPECT_FLOAT_EQ (range.interval, 0.0f);
        }
    }
}

TEST_F (ParameterLayoutTest, StoreTreeIsNamedAfterTheProduct)
{
    // The store tree's type is the tag the root of a saved document carries.
    EXPECT_EQ (processor.getParameterStore().state.getType().toString(), "QUENmire");
}

TEST_F (ParameterLayoutTest, OversamplingChoicesAndDefault)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (
        processor.getParameterStore().getParameter ("oversampling"));
    ASSERT_NE (choice, nullptr);
    // Five choices spread indices 0..4 over 0..1 in steps of 0.25, so the default index 2 is
    // normalised 0.5 and reads as 4x, while 16x at index 4 is 1.0.
    EXPECT_EQ (choice->choices, juce::StringArray ({ "Off", "2x", "4x", "8x", "16x" }));
    EXPECT_EQ (choice->getIndex(), 2);
    const juce::AudioProcessorParameter& asHostSeesIt = *choice;
    EXPECT_FLOAT_EQ (asHostSeesIt.getDefaultValue(), 0.5f);
    EXPECT_EQ (asHostSeesIt.getText (asHostSeesIt.getValue(), 100), "4x");
    EXPECT_FLOAT_EQ (asHostSeesIt.getValueForText ("16x"), 1.0f);
}

TEST_F (ParameterLayoutTest, HostTexts)
{
    auto& store = processor.getParameterStore();
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Float texts carry seven decimal places and no unit, since the unit is reported separately as
    // the label; bools read On or Off.
    const Case cases[] = {
        { "clipDrive", 3.5f, "3.5000000" }, { "clipCeiling", -6.0f, "-6.0000000" },
        { "charBias", 0.25f, "0.2500000" }, { "targetMaxDrive", 12.0f, "12.0000000" },
        { "charOn", 1.0f, "On" },           { "delta", 0.0f, "Off" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = store.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        // getText takes a normalised value, so each plain value goes through convertTo0to1 first;
        // 1024 is the longest text allowed.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 1024), juce::String (c.text));
    }
    EXPECT_EQ (store.getParameter ("charBias")->getLabel(), "");
}

TEST_F (ParameterLayoutTest, TypedHostTextIsParsed)
{
    auto& store = processor.getParameterStore();
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    // Bool parsing takes on, yes and true in any case, and a nonzero number such as 7, as on;
    // zero, off, no, false and unknown words read as off. Choice text is matched to its entry, so
    // 8x gives index 3.
    const Case cases[] = {
        { "bypass", "on", 1.0f },     { "bypass", "YES", 1.0f },      { "bypass", "True", 1.0f },
        { "bypass", "off", 0.0f },    { "bypass", "No", 0.0f },       { "bypass", "false", 0.0f },
        { "bypass", "0", 0.0f },      { "bypass", "7", 1.0f },        { "bypass", "maybe", 0.0f },
        { "clipDrive", "12", 12.0f }, { "clipDrive", "-6.5", -6.5f }, { "oversampling", "8x", 3.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.text);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (store.getParameter (c.id));
        ASSERT_NE (p, nullptr);
        // getValueForText returns a normalised value; converting it back lets every case be
        // compared in plain units.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.expected, 1e-4f);
    }
}

TEST_F (ParameterLayoutTest, SkewedNormalisedPositions)
{
    auto& store = processor.getParameterStore();
    struct Case
    {
        const char* id;
        float normalised;
        float value;
    };
    // With skew s, normalised p maps to start + (end - start) * p^(1/s). For punchAttack,
    // 0.5^(1/0.35) is about 0.138, times 49.9 plus 0.1 gives about 6.99 ms; punchRelease has skew
    // 0.5, so 0.5 squares to 0.25 and gives 132.5 ms. clipDrive is linear, so 0.75 of -24..24 is
    // 12 dB.
    const Case cases[] = {
        { "punchAttack", 0.5f, 0.1f + 49.9f * std::pow (0.5f, 1.0f / 0.35f) }, // about 6.99 ms
        { "punchRelease", 0.5f, 10.0f + 490.0f * 0.25f },
        { "punchFocus", 0.5f, 20.0f + 19980.0f * std::pow (0.5f, 1.0f / 0.3f) },
        { "masterRelease", 0.25f, 1.0f + 499.0f * std::pow (0.25f, 1.0f / 0.35f) },
        { "clipDrive", 0.75f, 12.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (store.getParameter (c.id));
        EXPECT_NEAR (p->convertFrom0to1 (c.normalised), c.value, 1e-3f);
    }
    auto* attack = dynamic_cast<juce::RangedAudioParameter*> (store.getParameter ("punchAttack"));
    // Pins the midpoint to the hand-worked figure, apart from the formula in the table above.
    EXPECT_NEAR (attack->convertFrom0to1 (0.5f), 6.99f, 0.01f);
}
