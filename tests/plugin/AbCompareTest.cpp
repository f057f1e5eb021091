#include "NativeCall.h"
#include "StateTestSupport.h"

using AbCompare = StateFixture;

TEST_F (AbCompare, FlipStoresTheSlotBeingLeftAndLoadsTheOther)
{
    setParam (p, "clipDrive", 6.0f);
    EXPECT_EQ (p.getSession().selectAbSlot (1), 1);
    EXPECT_EQ (allValues (p), defaultValues (p));
    EXPECT_EQ (p.getSession().getPresetName(), "Init");

    EXPECT_EQ (p.getSession().selectAbSlot (0), 0);
    EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), 6.0f);
}

TEST_F (AbCompare, ArgumentIsReadAsAnInteger)
{
    struct Case
    {
        juce::var arg;
        int slot;
    };
    const Case cases[] = {
        { 5, 1 },  { 1, 1 },   { 1.9, 1 },   { true, 1 },  { "1", 1 },         { 0, 0 },
        { -1, 0 }, { 0.9, 0 }, { false, 0 }, { "abc", 0 }, { juce::var(), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (c.arg));
        p.getSession().selectAbSlot (1 - c.slot);
        EXPECT_EQ ((int) callNative (p, "abSetSlot", { c.arg }), c.slot);
        EXPECT_EQ (p.getSession().getAbSlot(), c.slot);
    }
}

TEST_F (AbCompare, NoArgumentOrSameSlotChangesNothing)
{
    p.getSession().selectAbSlot (1);
    setParam (p, "clipSoftness", 80.0f);
    p.getSession().getPresetManager().load ("Snare Snap");
    const auto values = allValues (p);
    const auto slotA = p.getSession().getAbSlotTree (0).createCopy();

    EXPECT_EQ ((int) callNative (p, "abSetSlot"), 1);
    EXPECT_EQ (p.getSession().selectAbSlot (1), 1);
    EXPECT_EQ (allValues (p), values);
    EXPECT_EQ (p.getSession().getPresetName(), "Snare Snap");
    EXPECT_TRUE (p.getSession().getAbSlotTree (0).isEquivalentTo (slotA));
}

TEST_F (AbCompare, PresetNameTravelsWithItsSlot)
{
    p.getSession().getPresetManager().load ("Club Master");
    const auto clubMaster = allValues (p);

    p.getSession().selectAbSlot (1);
    EXPECT_EQ (p.getSession().getPresetName(), "Init");
    p.getSession().selectAbSlot (0);
    EXPECT_EQ (p.getSession().getPresetName(), "Club Master");
    EXPECT_EQ (allValues (p), clubMaster);
}

TEST_F (AbCompare, StoredSlotCarriesTheStamp)
{
    p.getSession().getPresetManager().load ("Wide Open");
    p.getSession().selectAbSlot (1);
    const auto slotA = p.getSession().getAbSlotTree (0);
    EXPECT_EQ (slotA.getType().toString(), "QUENmire");
    EXPECT_EQ (slotA.getProperty ("abPresetName").toString(), "Wide Open");
    EXPECT_EQ (slotA.getNumChildren(), 34);
}

TEST_F (AbCompare, EmptyStampKeepsThePresetName)
{
    // A blob can carry a slot with an empty stamp, or none at all.
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    auto xml = xmlOf (blob);
    auto* stored = xml->getChildByName ("abSlot1")->getChildElement (0);
    stored->setAttribute ("abPresetName", "");
    stored->getChildByAttribute ("id", "charBias")->setAttribute ("value", 0.5);
    xml->setAttribute ("presetName", "Mine");
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    p.getSession().selectAbSlot (1);
    EXPECT_FLOAT_EQ (paramValue (p, "charBias"), 0.5f);
    EXPECT_EQ (p.getSession().getPresetName(), "Mine");
}

TEST_F (AbCompare, EmptyTargetSlotIsFilledFromTheLiveSettings)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    auto xml = xmlOf (blob);
    xml->getChildByName ("abSlot1")->getChildElement (0)->deleteAllChildElements();
    xml->getChildByAttribute ("id", "clipDrive")->setAttribute ("value", 5.0);
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (p.getSession().getAbSlotTree (1).getNumChildren(), 0);

    const auto values = allValues (p);
    EXPECT_EQ (p.getSession().selectAbSlot (1), 1);
    EXPECT_EQ (allValues (p), values);
    EXPECT_EQ (p.getSession().getAbSlotTree (1).getNumChildren(), 34);
    EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), 5.0f);
}
