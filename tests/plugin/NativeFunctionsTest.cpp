/*
 * Tests the page's native function table against a real processor. The fixture builds the
 * processor with isolated options, a bare Component as the editor, a PageGuard and the table, and
 * call() invokes a native by name and collects its answer. The tests check registration order, and
 * the shape and defaults of meters, parameters and view state. They also cover how arguments are
 * converted and clamped and the drive-learn life cycle under the page guard. Finally, they confirm
 * that any argument list leaves the processor and its saved state finite and in range.
 */
#include "Editor/NativeFunctions.h"
#include "IsolatedOptions.h"
#include "Processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Args = juce::Array<juce::var>;

// Property order is kept, so tests compare key lists in order; a non-object yields an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

class NativeFunctions : public testing::Test
{
protected:
    // Members initialise in declaration order, so the processor, editor and guard exist before
    // makeNativeFunctions receives them.
    QuenmireAudioProcessor processor { isolatedOptions() };
    juce::Component editor;
    std::shared_ptr<ostra::PageGuard> guard = std::make_shared<ostra::PageGuard>();
    ostra::NativeFunctionTable table = ostra::makeNativeFunctions (processor, editor, guard);

    // Calls a native and returns what it answered before returning; fails
    // the test when it answered more than once or (unless deferred) not at all.
    juce::var call (const char* name, const Args& args = {}, bool mayDefer = false)
    {
        int answers = 0;
        juce::var result;
        // Every entry with the name is called, so a duplicate registration shows up as two
        // answers.
        for (auto& [id, fn] : table)
            if (id.toString() == name)
                fn (args, [&] (juce::var r) {
                    ++answers;
                    result = r;
                });
        // learnBegin answers only later, so it may report nothing here.
        if (mayDefer)
            EXPECT_LE (answers, 1) << name;
        else
            EXPECT_EQ (answers, 1) << name;
        return result;
    }
};
} // namespace

TEST_F (NativeFunctions, RegisteredInOrder)
{
    // The exact set and order are checked, so any added, removed or moved native fails here.
    const juce::StringArray expected { "getMeters",      "getAllParams",         "getViewState",    "setEditorScale",
                                       "setEasyMode",    "releaseKeyboardFocus", "openAccountPage", "abSetSlot",
                                       "setUpdateCheck", "getPresets",           "loadPreset",      "savePreset",
                                       "deletePreset",   "learnBegin",           "learnApply",      "learnCancel" };
    juce::StringArray names;
    for (auto& entry : table)
        names.add (entry.first.toString());
    EXPECT_EQ (names, expected);
}

TEST_F (NativeFunctions, MetersBeforeAudioAndStableBetweenBlocks)
{
    // Taken before prepareToPlay: levels read -100, clip amounts 0 and loudness -200, all as
    // doubles.
    const auto m = call ("getMeters");
    EXPECT_EQ (keysOf (m),
               juce::StringArray ({ "inL", "inR", "outL", "outR", "clipL", "clipR", "waveIn", "waveOut", "lufsI",
                                    "lufsS", "truePeak", "clipDb" }));
    for (auto* key : { "inL", "inR", "outL", "outR", "waveIn", "waveOut", "truePeak" })
        EXPECT_EQ ((double) m[key], -100.0) << key;
    for (auto* key : { "clipL", "clipR", "clipDb" })
        EXPECT_EQ ((double) m[key], 0.0) << key;
    EXPECT_EQ ((double) m["lufsI"], -200.0);
    EXPECT_EQ ((double) m["lufsS"], -200.0);
    for (const auto& p : m.getDynamicObject()->getProperties())
        EXPECT_TRUE (p.value.isDouble()) << p.name.toString();

    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 1.5f * std::sin (0.1f * (float) i));
        buffer.setSample (1, i, 0.2f * std::sin (0.1f * (float) i));
    }
    juce::MidiBuffer midi;
    // Normalised 1.0 puts the drive at the top of its range; the left channel at 1.5 amplitude
    // then clips harder than the right at 0.2.
    processor.getParameterStore().getParameter ("clipDrive")->setValueNotifyingHost (1.0f);
    processor.processBlock (buffer, midi);

    // Two reads with no block between must agree, so reading the meters does not decay or reset
    // them.
    const auto a = call ("getMeters");
    const auto b = call ("getMeters");
    EXPECT_EQ (juce::JSON::toString (a), juce::JSON::toString (b));
    // clipDb equals the larger of the two channel clip amounts.
    EXPECT_EQ ((double) a["clipDb"], std::max ((double) a["clipL"], (double) a["clipR"]));
    EXPECT_GT ((double) a["clipL"], (double) a["clipR"]);
}

TEST_F (NativeFunctions, AllParamsInHostOrderWithTheirKinds)
{
    const auto params = call ("getAllParams");
    const auto keys = keysOf (params);
    // 34 parameters in host order, with charOn first and bypass last.
    ASSERT_EQ (keys.size(), 34);
    EXPECT_EQ (keys[0], "charOn");
    EXPECT_EQ (keys[23], "oversampling");
    EXPECT_EQ (keys[33], "bypass");

    // The kinds differ per parameter: oversampling comes back as an int, bypass and charOn as
    // bools, punchFocus as a double.
    EXPECT_TRUE (params["oversampling"].isInt());
    EXPECT_EQ ((int) params["oversampling"], 2);
    EXPECT_TRUE (params["bypass"].isBool());
    EXPECT_FALSE ((bool) params["bypass"]);
    EXPECT_TRUE ((bool) params["charOn"]);
    EXPECT_TRUE (params["punchFocus"].isDouble());
    EXPECT_NEAR ((double) params["punchFocus"], 20.0, 1e-4);
    // A 32-bit value widened, not rounded to a decimal.
    EXPECT_NEAR ((double) params["clipCeiling"], (double) -0.3f, 1e-6);

    // At the top of its range oversampling reads 4, against the default 2.
    processor.getParameterStore().getParameter ("oversampling")->setValueNotifyingHost (1.0f);
    EXPECT_EQ ((int) call ("getAllParams")["oversampling"], 4);
}

TEST_F (NativeFunctions, ViewStateKeysAndDefaults)
{
    const auto v = call ("getViewState");
    EXPECT_EQ (keysOf (v),
               juce::StringArray ({ "easyMode", "scalePercent", "designWidth", "designHeight", "sampleRate", "version",
                                    "abSlot", "update", "updateCheck" }));
    EXPECT_TRUE ((bool) v["easyMode"]);
    EXPECT_EQ ((int) v["scalePercent"], 100);
    // The scale percent applies to this 1220 by 1008 design size when the window is sized.
    EXPECT_EQ ((int) v["designWidth"], 1220);
    EXPECT_EQ ((int) v["designHeight"], 1008);
    EXPECT_EQ ((double) v["sampleRate"], 44100.0);
    EXPECT_EQ (v["version"].toString(), "0.4.5");
    EXPECT_EQ ((int) v["abSlot"], 0);
    EXPECT_EQ (v["update"].toString(), "");
    EXPECT_TRUE ((bool) v["updateCheck"]);
}

TEST_F (NativeFunctions, EditorScaleIsClampedStoredAndSizesTheWindow)
{
    struct Case
    {
        juce::var arg;
        int stored;
        int width;
        int height;
    };
    // Scale is clamped to 50..200 and truncated: 125 gives 1220 × 1.25 = 1525 by 1008 × 1.25 =
    // 1260, 150.9 gives 150, and text or NaN read 0 and clamp to 50.
    const Case cases[] = {
        { 125, 125, 1525, 1260 },
        { 10, 50, 610, 504 },
        { 50, 50, 610, 504 },
        { 300, 200, 2440, 2016 },
        { 75, 75, 915, 756 },
        { "wide", 50, 610, 504 },
        { 1e300, 200, 2440, 2016 },
        { -1e300, 50, 610, 504 },
        { std::numeric_limits<double>::quiet_NaN(), 50, 610, 504 },
        { 150.9, 150, 1830, 1512 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arg.toString());
        EXPECT_TRUE (call ("setEditorScale", { c.arg }).isVoid());
        EXPECT_EQ (processor.getSession().getUiScale(), c.stored);
        EXPECT_EQ ((int) call ("getViewState")["scalePercent"], c.stored);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
    }
    // With no argument the stored scale and the window stay as they were, here 150 from the last
    // case.
    editor.setSize (1, 1);
    call ("setEditorScale");
    EXPECT_EQ (editor.getWidth(), 1);
    EXPECT_EQ (processor.getSession().getUiScale(), 150);
}

TEST_F (NativeFunctions, EasyModeAndArgumentConversions)
{
    // 1 counts as true; a missing argument leaves easy mode off here.
    call ("setEasyMode", { false });
    EXPECT_FALSE ((bool) call ("getViewState")["easyMode"]);
    call ("setEasyMode");
    EXPECT_FALSE (processor.getSession().isEasyMode());
    call ("setEasyMode", { 1 });
    EXPECT_TRUE (processor.getSession().isEasyMode());
}

TEST_F (NativeFunctions, AbSlotArguments)
{
    // With no argument the native answers the current slot; numbers are clamped into 0..1, so 5
    // gives 1 and -1 gives 0.
    EXPECT_EQ ((int) call ("abSetSlot"), 0);
    EXPECT_EQ ((int) call ("abSetSlot", { 5 }), 1);
    EXPECT_EQ ((int) call ("abSetSlot"), 1);
    EXPECT_EQ ((int) call ("abSetSlot", { -1 }), 0);
    EXPECT_EQ ((int) call ("abSetSlot", { 1 }), 1);
    EXPECT_EQ ((int) call ("abSetSlot", { 0 }), 0);
}

TEST_F (NativeFunctions, PresetNativesWithoutArgumentsAnswerTheList)
{
    const auto list = call ("getPresets");
    EXPECT_EQ (keysOf (list), juce::StringArray ({ "current", "presets", "folder" }));
    // With no arguments each preset native answers the same list that getPresets gives.
    for (auto* name : { "loadPreset", "savePreset", "deletePreset" })
        EXPECT_EQ (juce::JSON::toString (call (name)), juce::JSON::toString (list)) << name;
}

TEST_F (NativeFunctions, SecondLearnBeginAnswersTheFirstWithNothing)
{
    processor.prepareToPlay (44100.0, 256);
    int firstAnswers = 0, secondAnswers = 0;
    juce::var first { "unset" };
    for (auto& [id, fn] : table)
        if (id.toString() == "learnBegin")
        {
            // The first learn's completion must not run until the second begin answers it with
            // void; the second learn is then answered by learnCancel.
            fn ({}, [&] (juce::var r) {
                ++firstAnswers;
                first = r;
            });
            EXPECT_EQ (firstAnswers, 0);
            fn ({}, [&] (juce::var) { ++secondAnswers; });
        }
    EXPECT_EQ (firstAnswers, 1);
    EXPECT_TRUE (first.isVoid());
    EXPECT_EQ (secondAnswers, 0);
    call ("learnCancel");
    EXPECT_EQ (secondAnswers, 1);
}

TEST_F (NativeFunctions, LearnAnswerIsDroppedOnceThePageIsGone)
{
    processor.prepareToPlay (44100.0, 256);
    int answers = 0;
    for (auto& [id, fn] : table)
        if (id.toString() == "learnBegin")
            fn ({}, [&] (juce::var) { ++answers; });
    // Marks the page gone: neither the hundredth tick nor the cancel then calls the completion.
    guard->pageAlive = false;
    for (int tick = 0; tick < 150; ++tick)
        processor.housekeepingTick();
    call ("learnCancel");
    EXPECT_EQ (answers, 0);
}

// Numbers from the page are used only once they are finite and in range:
// anything that is not a finite number reads 0, like a text that is not a
// number, and finite numbers are clamped before any conversion.
TEST_F (NativeFunctions, NumbersAreFiniteAndInRangeBeforeUse)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct DriveCase
    {
        juce::var arg;
        float drive;
    };
    // Non-finite values, including "1e400" overflowing to infinity, read 0; finite ones clamp to
    // ±24, so 1e300 gives 24.
    const DriveCase drives[] = {
        { 30, 24.0f }, { -3.5, -3.5f }, { "abc", 0.0f },   { "NaN", 0.0f },  { "nan", 0.0f },    { nan, 0.0f },
        { inf, 0.0f }, { -inf, 0.0f },  { "1e400", 0.0f }, { 1e300, 24.0f }, { -1e300, -24.0f }, { "12.5", 12.5f },
    };
    for (const auto& c : drives)
    {
        SCOPED_TRACE ("learnApply " + juce::JSON::toString (c.arg));
        auto* drive = processor.getParameterStore().getParameter ("clipDrive");
        drive->setValueNotifyingHost (drive->convertTo0to1 (5.0f));
        EXPECT_TRUE (call ("learnApply", { c.arg }).isVoid());
        EXPECT_FLOAT_EQ (drive->convertFrom0to1 (drive->getValue()), c.drive);
    }

    struct SlotCase
    {
        juce::var arg;
        int slot;
    };
    // Slot input is clamped before conversion, so 0.5 gives 0, 1.5 gives 1, the int64 extremes
    // give 1 and 0, and a huge numeric string gives 1.
    const SlotCase slots[] = {
        { 1e300, 1 },
        { nan, 0 },
        { inf, 0 },
        { -inf, 0 },
        { -1e300, 0 },
        { "5", 1 },
        { 0.5, 0 },
        { 1.5, 1 },
        { true, 1 },
        { "NaN", 0 },
        { (juce::int64) std::numeric_limits<juce::int64>::max(), 1 },
        { (juce::int64) std::numeric_limits<juce::int64>::min(), 0 },
        { "99999999999999999999", 1 },
    };
    for (const auto& c : slots)
    {
        SCOPED_TRACE ("abSetSlot " + juce::JSON::toString (c.arg));
        EXPECT_EQ ((int) call ("abSetSlot", { c.arg }), c.slot);
        EXPECT_EQ (processor.getSession().getAbSlot(), c.slot);
    }

    struct SwitchCase
    {
        juce::var arg;
        bool on;
    };
    const SwitchCase switches[] = { { nan, false }, { inf, false }, { 0.5, true }, { 0.0, false }, { "true", true } };
    for (const auto& c : switches)
    {
        SCOPED_TRACE ("setEasyMode " + juce::JSON::toString (c.arg));
        // Setting the opposite state first shows that the argument itself chose the state.
        call ("setEasyMode", { ! c.on });
        call ("setEasyMode", { c.arg });
        EXPECT_EQ (processor.getSession().isEasyMode(), c.on);
    }
}

// Every native with every kind of bad argument list: it answers exactly
// once, and after each single call every parameter is finite and in range,
// the settings are in range, and the state saves without a non-finite
// number.
TEST_F (NativeFunctions, BadArgumentsNeverThrowOrCrash)
{
    const juce::String longText = juce::String::repeatedString ("x/..\\", 20000);
    // The var built from this pointer holds it by reference count, so it needs no explicit delete.
    auto* object = new juce::DynamicObject();
    object->setProperty ("a", 1);
    const Args argumentSets[] = {
        {},
        { juce::var() },
        { longText },
        { std::numeric_limits<double>::quiet_NaN() },
        { std::numeric_limits<double>::infinity() },
        { -std::numeric_limits<double>::infinity() },
        { -1e308 },
        { 1e300 },
        { "NaN" },
        { "-Infinity" },
        { "1e400" },
        { "99999999999999999999" },
        { (juce::int64) std::numeric_limits<juce::int64>::min() },
        { juce::var (juce::Array<juce::var> { 1, 2, 3 }) },
        { juce::var (object) },
        { true, "extra", 3 },
        { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN() },
    };

    // Run after each call: every normalised parameter is finite in 0..1, the scale is 50..200, the
    // slot is 0 or 1, and every PARAM value in the saved main tree and any stored abSlot1 tree is
    // finite.
    const auto checkInvariants = [this] {
        for (auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << parameter->getName (64);
        }
        const auto& session = processor.getSession();
        EXPECT_GE (session.getUiScale(), 50);
        EXPECT_LE (session.getUiScale(), 200);
        EXPECT_TRUE (session.getAbSlot() == 0 || session.getAbSlot() == 1);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        std::vector<const juce::XmlElement*> trees { xml.get() };
        // The other A/B slot is saved as an abSlot1 child whose first element holds its parameter
        // tree.
        for (const auto* slot : xml->getChildWithTagNameIterator ("abSlot1"))
            trees.push_back (slot->getChildElement (0));
        for (const auto* tree : trees)
        {
            ASSERT_NE (tree, nullptr);
            for (const auto* param : tree->getChildWithTagNameIterator ("PARAM"))
            {
                EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << param->toString();
            }
        }
    };

    const char* deferred = "learnBegin";
    for (const auto& args : argumentSets)
        for (auto& [id, fn] : table)
        {
            if (id.toString() == "openAccountPage")
                continue; // would start the user's browser
            SCOPED_TRACE (id.toString() + " " + juce::JSON::toString (juce::var (args), true).substring (0, 60));
            // The deferred learn answer may arrive during a later call: count
            // into storage that outlives this iteration.
            auto answers = std::make_shared<int> (0);
            // EXPECT_NO_THROW records a failure if the native throws for these arguments.
            EXPECT_NO_THROW (fn (args, [answers] (juce::var) { ++*answers; }));
            // learnBegin may answer during a later call, when a later begin replaces it, so its
            // count is not checked here.
            if (id.toString() != deferred)
            {
                EXPECT_EQ (*answers, 1);
            }
            checkInvariants();
        }
    // Answers the learn left running by the loop's last learnBegin.
    call ("learnCancel");
}
