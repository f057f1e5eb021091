/*
 * Tests saving and restoring the processor state blob. A blob is a magic and a length header, then
 * a single-line UTF-8 XML document ending in a NUL. Its root holds the UI settings, the active A/B
 * slot and the preset name as attributes. It also has one PARAM child per parameter and the
 * inactive slot's stored tree under an abSlot element. Helpers build blobs from XML or byte by
 * byte, so the header fields and the text can each be made wrong on their own. The tests cover
 * round trips, clamped settings, slot letters swapped on restore, whole-blob refusal of malformed
 * input, and saves that always restore to the same bytes.
 */
#include "HostileDocuments.h"
#include "Session/StoreTree.h"
#include "Session/XmlCheck.h"
#include "StateTestSupport.h"

#include <cstring>

namespace
{
// Wraps XML in the framework's binary format through copyXmlToBinary; most restore tests pass such
// blobs to setStateInformation.
juce::MemoryBlock blobFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

// A blob assembled by hand: header fields as given, then the text.
juce::MemoryBlock rawBlob (juce::uint32 magic, juce::uint32 length, const std::string& text)
{
    // Header fields are stored little-endian whatever the host's byte order; no NUL is appended
    // here, so a caller that wants one puts it in the text.
    magic = juce::ByteOrder::swapIfBigEndian (magic);
    length = juce::ByteOrder::swapIfBigEndian (length);
    juce::MemoryBlock blob;
    blob.append (&magic, 4);
    blob.append (&length, 4);
    blob.append (text.data(), text.size());
    return blob;
}

void restore (QuenmireAudioProcessor& p, const juce::MemoryBlock& blob)
{
    // Feeds the blob the way a host does, as raw bytes and an int size.
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

juce::StringArray attributeNames (const juce::XmlElement& e)
{
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    return names;
}

int countParams (const juce::XmlElement& e)
{
    // Counts only PARAM children, leaving out the abSlot element and anything else.
    int n = 0;
    for (auto* child : e.getChildIterator())
        n += child->hasTagName ("PARAM") ? 1 : 0;
    return n;
}

// The document of a fresh processor with its root attributes changed.
std::unique_ptr<juce::XmlElement> freshDocument (const juce::File& folder)
{
    // A separate processor, so the document holds defaults rather than anything the fixture's
    // processor has been set to.
    QuenmireAudioProcessor fresh (testOptions (folder));
    return xmlOf (stateOf (fresh));
}
} // namespace

using PluginState = StateFixture;

TEST_F (PluginState, FreshProcessorWritesTheDocumentedBlob)
{
    const auto blob = stateOf (p);
    // 8 header bytes and the trailing NUL make 9, so anything larger holds at least some text.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    juce::uint32 length;
    std::memcpy (&length, bytes + 4, 4);
    // The length counts the text alone: the total size minus the 8 header bytes and the NUL.
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const std::string text (bytes + 8, length);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_EQ (text.find ('\n'), std::string::npos);

    const auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QUENmire");
    // StringArray equality compares element by element, so the attributes must come in exactly
    // this order.
    EXPECT_EQ (attributeNames (*xml),
               juce::StringArray ({ "uiMode", "uiScale", "updateCheck", "abSlot", "presetName" }));
    EXPECT_EQ (xml->getStringAttribute ("uiMode"), "easy");
    EXPECT_EQ (xml->getStringAttribute ("uiScale"), "100");
    EXPECT_EQ (xml->getStringAttribute ("updateCheck"), "1");
    EXPECT_EQ (xml->getStringAttribute ("abSlot"), "0");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init");

    // 34 PARAM children plus one slot element make 35; only the inactive slot is written, so while
    // A is live only abSlot1 exists.
    EXPECT_EQ (countParams (*xml), 34);
    EXPECT_EQ (xml->getNumChildElements(), 35);
    EXPECT_EQ (xml->getChildByName ("abSlot0"), nullptr);
    const auto* slotB = xml->getChildByName ("abSlot1");
    ASSERT_NE (slotB, nullptr);
    ASSERT_EQ (slotB->getNumChildElements(), 1);
    const auto* stored = slotB->getChildElement (0);
    // The stored slot is a whole tree of the same root type, with its own preset name attribute
    // and a full parameter set.
    EXPECT_EQ (stored->getTagName(), "QUENmire");
    EXPECT_EQ (stored->getStringAttribute ("abPresetName"), "Init");
    EXPECT_EQ (countParams (*stored), 34);
}

TEST_F (PluginState, RoundTripRestoresParametersSettingsAndTheOtherSlot)
{
    // A gets drive, focus and oversampling (choice index 4). B is then selected on its defaults
    // and changed, and A comes back for a preset load and a gain change. The blob then carries
    // non-default values in both slots and non-default settings.
    setParam (p, "clipDrive", 6.25f);
    setParam (p, "punchFocus", 1234.5f);
    setParam (p, "oversampling", 4.0f);
    p.getSession().selectAbSlot (1); // B: defaults
    setParam (p, "charMorph", 42.0f);
    p.getSession().selectAbSlot (0); // back on A, B holds charMorph 42
    p.getSession().getPresetManager().load ("Club Master");
    setParam (p, "outGain", -3.75f);
    p.getSession().setEasyMode (false);
    p.getSession().setUiScale (137);
    p.getSession().setUpdateCheckEnabled (false);

    const auto saved = stateOf (p);
    // Taken after the preset load and gain change; the restore must reproduce every value exactly.
    const auto expectedLive = allValues (p);

    TempFolder otherFolder;
    // A processor in another folder, so only the blob can carry the state across.
    QuenmireAudioProcessor q (testOptions (otherFolder.folder));
    restore (q, saved);

    EXPECT_EQ (allValues (q), expectedLive);
    EXPECT_FALSE (q.getSession().isEasyMode());
    EXPECT_EQ (q.getSession().getUiScale(), 137);
    EXPECT_FALSE (q.getSession().isUpdateCheckEnabled());
    EXPECT_EQ (q.getSession().getAbSlot(), 0);
    EXPECT_EQ (q.getSession().getPresetName(), "Club Master");

    q.getSession().selectAbSlot (1);
    EXPECT_FLOAT_EQ (paramValue (q, "charMorph"), 42.0f);
    // B's clipDrive is still 0, so slot B kept its own values rather than A's.
    EXPECT_FLOAT_EQ (paramValue (q, "clipDrive"), 0.0f);
    q.getSession().selectAbSlot (0);
    EXPECT_EQ (allValues (q), expectedLive);
    EXPECT_EQ (q.getSession().getPresetName(), "Club Master");
}

TEST_F (PluginState, SettingsAttributesAreReadAndClamped)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        bool easy;
        int scale;
        bool update;
    };
    // uiMode turns easy mode off only for the exact lowercase text advanced. uiScale clamps to
    // 50..200, and a non-number gives 50. updateCheck is off for 0 and no, and on for true and 2.
    const Case cases[] = {
        { "uiMode", "advanced", false, 100, true }, { "uiMode", "Advanced", true, 100, true },
        { "uiMode", "easy", true, 100, true },      { "uiScale", "20", true, 50, true },
        { "uiScale", "500", true, 200, true },      { "uiScale", "125", true, 125, true },
        { "uiScale", "big", true, 50, true },       { "updateCheck", "0", true, 100, false },
        { "updateCheck", "no", true, 100, false },  { "updateCheck", "true", true, 100, true },
        { "updateCheck", "2", true, 100, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + "=" + c.text);
        // Each case edits a fresh document whose three attributes are first set to their usual
        // values, so only the one under test differs.
        auto xml = freshDocument (temp.folder);
        xml->setAttribute ("uiMode", "easy");
        xml->setAttribute ("uiScale", 100);
        xml->setAttribute ("updateCheck", "1");
        xml->setAttribute (c.attribute, c.text);

        TempFolder folder;
        QuenmireAudioProcessor q (testOptions (folder.folder));
        // Starting on the opposite of the expected values shows the restore wrote them, rather
        // than leaving them where they were.
        q.getSession().setEasyMode (! c.easy);
        q.getSession().setUpdateCheckEnabled (! c.update);
        restore (q, blobFromXml (*xml));
        EXPECT_EQ (q.getSession().isEasyMode(), c.easy);
        EXPECT_EQ (q.getSession().getUiScale(), c.scale);
        EXPECT_EQ (q.getSession().isUpdateCheckEnabled(), c.update);
    }
}

TEST_F (PluginState, BlobWithoutSettingsKeepsTheSettingsButRestoresParameters)
{
    auto xml = freshDocument (temp.folder);
    // With every root attribute gone, the parameters must still restore, while settings, slot and
    // preset name stay as they were.
    for (auto name : { "uiMode", "uiScale", "updateCheck", "abSlot", "presetName" })
        xml->removeAttribute (name);
    xml->getChildByAttribute ("id", "clipDrive")->setAttribute ("value", 7.5);

    p.getSession().setEasyMode (false);
    p.getSession().setUiScale (80);
    p.getSession().setUpdateCheckEnabled (false);
    p.getSession().getPresetManager().load ("Tape Warmth");
    restore (p, blobFromXml (*xml));

    EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), 7.5f);
    EXPECT_FLOAT_EQ (paramValue (p, "charMorph"), 0.0f); // Tape Warmth's value replaced by the blob's
    EXPECT_FALSE (p.getSession().isEasyMode());
    EXPECT_EQ (p.getSession().getUiScale(), 80);
    EXPECT_FALSE (p.getSession().isUpdateCheckEnabled());
    EXPECT_EQ (p.getSession().getPresetName(), "Tape Warmth");
}

TEST_F (PluginState, BlobSavedOnBComesBackOnAWithTheLettersExchanged)
{
    setParam (p, "clipDrive", 3.0f); // A
    p.getSession().selectAbSlot (1);
    setParam (p, "clipDrive", -5.0f); // B, active when saving
    const auto saved = stateOf (p);
    const auto xml = xmlOf (saved);
    // Saved while B is live: abSlot reads 1 and the stored element is abSlot0, which holds A.
    EXPECT_EQ (xml->getStringAttribute ("abSlot"), "1");
    EXPECT_NE (xml->getChildByName ("abSlot0"), nullptr);
    EXPECT_EQ (xml->getChildByName ("abSlot1"), nullptr);

    TempFolder folder;
    QuenmireAudioProcessor q (testOptions (folder.folder));
    restore (q, saved);
    // The restored processor is on A with the live values saved from B, and the stored A has
    // become its B.
    EXPECT_EQ (q.getSession().getAbSlot(), 0);
    EXPECT_FLOAT_EQ (paramValue (q, "clipDrive"), -5.0f);
    q.getSession().selectAbSlot (1);
    EXPECT_FLOAT_EQ (paramValue (q, "clipDrive"), 3.0f);
}

TEST_F (PluginState, RootTagIsMatchedIgnoringCaseAndSavedAsQuenmire)
{
    auto xml = freshDocument (temp.folder);
    // A root tag in mixed case is still accepted.
    xml->setTagName ("quenMIRE");
    xml->getChildByAttribute ("id", "clipMix")->setAttribute ("value", 55.0);
    restore (p, blobFromXml (*xml));
    EXPECT_FLOAT_EQ (paramValue (p, "clipMix"), 55.0f);
    // The next save writes the canonical tag, whatever case was read.
    EXPECT_EQ (xmlOf (stateOf (p))->getTagName(), "QUENmire");
}

TEST_F (PluginState, ParameterWithoutAnEntryTakesItsDefault)
{
    setParam (p, "charColor", 90.0f);
    auto xml = freshDocument (temp.folder);
    // With charColor's PARAM removed, it restores to its default 25, not the 90 set before.
    xml->removeChildElement (xml->getChildByAttribute ("id", "charColor"), true);
    restore (p, blobFromXml (*xml));
    EXPECT_FLOAT_EQ (paramValue (p, "charColor"), 25.0f);
}

// Every malformed blob leaves parameters, settings, slots and the active slot
// exactly as they were.
TEST_F (PluginState, MalformedBlobsAreIgnoredAsAWhole)
{
    // Non-default values in both slots, B active and changed settings, so any partial restore
    // would show in values, slot or settings.
    setParam (p, "clipDrive", 4.0f);
    p.getSession().selectAbSlot (1);
    setParam (p, "clipCeiling", -6.0f);
    p.getSession().setEasyMode (false);
    p.getSession().setUiScale (150);
    const auto before = stateOf (p);
    const auto valuesBefore = allValues (p);

    const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><QUENmire uiScale=\"60\"><PARAM "
                            "id=\"clipDrive\" value=\"1\"/></QUENmire>";
    // The magic the processor accepts, paired below with a wrong length or wrong text so that each
    // case has one fault.
    const auto magic = (juce::uint32) 0x21324356;
    const auto len = (juce::uint32) doc.size();
    // The right magic and a length equal to the text, so only the text is at fault.
    const auto sized = [magic] (const std::string& text) { return rawBlob (magic, (juce::uint32) text.size(), text); };

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };
    // Each case breaks one thing: size, magic, the length field (zero, at or above 2^31, or not
    // matching the text), XML well-formedness, the root tag (foreign, or only a prefix match),
    // UTF-8 encoding, or a repeated attribute.
    const Case cases[] = {
        { "empty", {} },
        { "header only", rawBlob (magic, len, "") },
        { "eight bytes and one", rawBlob (magic, 1, "<") },
        { "wrong magic", rawBlob (0x21324357, len, doc) },
        { "zero length", rawBlob (magic, 0, doc) },
        { "length 0x80000000", rawBlob (magic, 0x80000000u, doc) },
        { "length 0xFFFFFFFF", rawBlob (magic, 0xFFFFFFFFu, doc) },
        { "truncated document", rawBlob (magic, len, doc.substr (0, doc.size() / 2)) },
        { "length cuts the document", rawBlob (magic, len - 5, doc) },
        { "broken XML", sized ("<QUENmire uiScale=\"60\"><PARAM id=\"x\"></QUENmire>") },
        { "not XML at all", sized ("hello world!") },
        { "foreign root tag", sized ("<OtherPlugin uiScale=\"60\"></OtherPlugin>") },
        { "longer root tag", sized ("<QUENmireX uiScale=\"60\"/>") },
        // Found by fuzzing: the framework's parser keeps both attributes.
        // Found by fuzzing: the framework's parser read past the end of a
        // text holding an entity followed by bytes that are not UTF-8.
        { "not UTF-8", sized ("<QUENmire uiScale=\"60\" presetName=\"a;&\xf9\xf9\xf9\xf9\xf9\xf9\xf9\xf9\"/>") },
        { "repeated attribute",
          sized ("<QUENmire uiScale=\"60\"><PARAM id=\"chaosOn\" id=\"bypass\" value=\"1\"/></QUENmire>") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        restore (p, c.blob);
        EXPECT_EQ (allValues (p), valuesBefore);
        EXPECT_EQ (p.getSession().getAbSlot(), 1);
        EXPECT_FALSE (p.getSession().isEasyMode());
        EXPECT_EQ (p.getSession().getUiScale(), 150);
        // Equal saved bytes show that even the stored slot was left untouched.
        EXPECT_EQ (stateOf (p), before);
    }
    // A null pointer with a nonzero size must leave the state alone as well.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateOf (p), before);
}

TEST_F (PluginState, SlotElementWithoutChildrenKeepsThatSlotAndRestoresTheRest)
{
    p.getSession().selectAbSlot (1);
    setParam (p, "charMorph", 70.0f);
    p.getSession().selectAbSlot (0); // B holds charMorph 70

    auto xml = freshDocument (temp.folder);
    // The stored slot is swapped for an element with no tree inside.
    xml->removeChildElement (xml->getChildByName ("abSlot1"), true);
    xml->createNewChildElement ("abSlot1"); // no children
    xml->getChildByAttribute ("id", "clipDrive")->setAttribute ("value", 2.0);
    restore (p, blobFromXml (*xml));

    EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), 2.0f);
    // Slot B survived: it is still written with its one stored tree.
    EXPECT_EQ (xmlOf (stateOf (p))->getChildByName ("abSlot1")->getNumChildElements(), 1);
    p.getSession().selectAbSlot (1);
    EXPECT_FLOAT_EQ (paramValue (p, "charMorph"), 70.0f);
}

// A slot of another element type must not leak its tag into the live tree:
// the next save would otherwise write a document no restore accepts.
TEST_F (PluginState, ForeignSlotTreeBecomesAQuenmireTreeWhenActivated)
{
    auto xml = freshDocument (temp.folder);
    auto* slot = xml->getChildByName ("abSlot1")->getChildElement (0);
    // The stored tree's root is renamed, so that slot holds a tree of a foreign type.
    slot->setTagName ("Something");
    slot->getChildByAttribute ("id", "clipDrive")->setAttribute ("value", 9.0);
    restore (p, blobFromXml (*xml));

    p.getSession().selectAbSlot (1);
    EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), 9.0f);
    const auto saved = stateOf (p);
    // Activating the foreign slot gives the live tree the QUENmire type again, so this save
    // restores.
    EXPECT_EQ (xmlOf (saved)->getTagName(), "QUENmire");

    TempFolder folder;
    QuenmireAudioProcessor q (testOptions (folder.folder));
    restore (q, saved);
    EXPECT_FLOAT_EQ (paramValue (q, "clipDrive"), 9.0f);
}

// Found by fuzzing: a "nan" value reached the parameter and then undefined
// behaviour in the framework's number formatting when the state was saved.
TEST_F (PluginState, NonFiniteValuesRestoreAsDefaults)
{
    // Each non-finite text goes into both a float parameter and the choice parameter.
    for (auto text : { "nan", "inf", "-inf" })
    {
        SCOPED_TRACE (text);
        // Non-default values are set first, so the expected 0 dB drive and choice index 2 can only
        // come from the restore falling back to defaults.
        setParam (p, "clipDrive", 5.0f);
        setParam (p, "oversampling", 4.0f);
        auto xml = freshDocument (temp.folder);
        xml->getChildByAttribute ("id", "clipDrive")->setAttribute ("value", text);
        xml->getChildByAttribute ("id", "oversampling")->setAttribute ("value", text);
        restore (p, blobFromXml (*xml));

        EXPECT_EQ (paramValue (p, "clipDrive"), 0.0f);
        EXPECT_EQ (paramValue (p, "oversampling"), 2.0f);
        const auto saved = stateOf (p);
        // The saved value reads back as 0, not as a non-finite text.
        EXPECT_EQ (xmlOf (saved)->getChildByAttribute ("id", "clipDrive")->getDoubleAttribute ("value"), 0.0);
        // Restoring the cleaned save and saving again gives the same bytes.
        restore (p, saved);
        EXPECT_EQ (stateOf (p), saved);
    }
}

namespace
{
juce::MemoryBlock blobFromText (const juce::String& text)
{
    // The length counts the UTF-8 text without the appended NUL, as in a saved blob; this lets
    // texts the XML builder would never write reach the restore.
    const auto utf8 = text.toStdString();
    return rawBlob (0x21324356, (juce::uint32) utf8.size(), utf8 + std::string (1, '\0'));
}
} // namespace

// Each of these crashed the host or stalled it for seconds; now each is
// refused before the framework's parser sees it, like any broken blob.
TEST_F (PluginState, HostileBlobsChangeNothing)
{
    setParam (p, "clipDrive", 4.0f);
    p.getSession().selectAbSlot (1);
    setParam (p, "clipCeiling", -6.0f);
    p.getSession().setEasyMode (false);
    p.getSession().setUiScale (150);
    const auto before = stateOf (p);
    const auto valuesBefore = allValues (p);

    // Every named document is checked against the same saved state, so one accepted document fails
    // every later check too.
    for (const auto& document : hostileDocuments())
    {
        SCOPED_TRACE (document.what);
        restore (p, blobFromText (document.text));
        EXPECT_EQ (allValues (p), valuesBefore);
        EXPECT_EQ (p.getSession().getAbSlot(), 1);
        EXPECT_FALSE (p.getSession().isEasyMode());
        EXPECT_EQ (p.getSession().getUiScale(), 150);
        EXPECT_EQ (stateOf (p), before);
    }
}

// The document a restore keeps is the store's own: one PARAM per parameter
// with a finite value in its range. Children of other types (which the
// framework's store used to take as parameters when they carried an "id"),
// PARAM children naming nothing, second PARAM children for a parameter and
// further attributes are dropped, in the live tree and in the stored slot.
TEST_F (PluginState, OnlyParamChildrenWithFiniteValuesCount)
{
    auto xml = freshDocument (temp.folder);
    // The same edits go to the live root and to the stored slot's tree, so both paths through the
    // restore are checked.
    const auto edit = [] (juce::XmlElement& tree) {
        tree.getChildByAttribute ("id", "clipDrive")->setAttribute ("value", 3.0);
        tree.getChildByAttribute ("id", "charMorph")->setAttribute ("value", 20.0);
        // clipMix inf falls back to its default 100, while outGain 1e30 and inputTrim -1e30 are
        // clamped to the range ends of 24 and -24.
        tree.getChildByAttribute ("id", "clipMix")->setAttribute ("value", "inf");
        tree.getChildByAttribute ("id", "outGain")->setAttribute ("value", "1e30");
        tree.getChildByAttribute ("id", "inputTrim")->setAttribute ("value", "-1e30");
        // An extra attribute on a kept PARAM, which must not appear after restore.
        tree.getChildByAttribute ("id", "charColor")->setAttribute ("note", "kept nowhere");
        // A Note child with a valid id and value must not count as clipDrive; if it did, clipDrive
        // would read -20 instead of 3.
        auto* note = tree.createNewChildElement ("Note");
        note->setAttribute ("id", "clipDrive");
        note->setAttribute ("value", -20.0);
        auto* nan = tree.createNewChildElement ("Note");
        nan->setAttribute ("id", "clipCeiling");
        nan->setAttribute ("value", "nan");
        // A second PARAM for charMorph is ignored; the first one, 20, is the value kept.
        auto* second = tree.createNewChildElement ("PARAM");
        second->setAttribute ("id", "charMorph");
        second->setAttribute ("value", 55.0);
        auto* unknown = tree.createNewChildElement ("PARAM");
        unknown->setAttribute ("id", "nonexistent");
        unknown->setAttribute ("value", 1.0);
    };
    edit (*xml);
    edit (*xml->getChildByName ("abSlot1")->getChildElement (0));
    restore (p, blobFromXml (*xml));

    // Run once on A and once with B made live; slotElement picks whichever slot is stored, so each
    // run checks both the live tree and the stored one.
    const auto check = [this] {
        EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), 3.0f);
        // clipCeiling stays at its default, since the NaN Note is not a parameter.
        EXPECT_NEAR (paramValue (p, "clipCeiling"), -0.3f, 1e-6f);
        EXPECT_FLOAT_EQ (paramValue (p, "charMorph"), 20.0f);
        EXPECT_FLOAT_EQ (paramValue (p, "clipMix"), 100.0f);
        EXPECT_FLOAT_EQ (paramValue (p, "outGain"), 24.0f);
        EXPECT_FLOAT_EQ (paramValue (p, "inputTrim"), -24.0f);
        for (auto value : allValues (p))
            EXPECT_TRUE (std::isfinite (value));

        const auto saved = xmlOf (stateOf (p));
        auto* slotElement = saved->getChildByName (p.getSession().getAbSlot() == 0 ? "abSlot1" : "abSlot0");
        ASSERT_NE (slotElement, nullptr);
        for (const auto* tree : { saved.get(), slotElement->getChildElement (0) })
        {
            EXPECT_EQ (countParams (*tree), 34);
            EXPECT_EQ (tree->getChildByName ("Note"), nullptr);
            EXPECT_EQ (tree->getChildByAttribute ("id", "nonexistent"), nullptr);
            EXPECT_FALSE (tree->getChildByAttribute ("id", "charColor")->hasAttribute ("note"));
        }
        const auto text = saved->toString();
        // No non-finite text and no exponent form may appear anywhere in the saved document.
        for (auto* bad : { "=\"nan", "=\"inf", "=\"-inf", "e+30", "e30" })
            EXPECT_FALSE (text.containsIgnoreCase (bad)) << bad;
    };
    {
        SCOPED_TRACE ("live settings");
        check();
    }
    {
        SCOPED_TRACE ("the stored slot, made live");
        p.getSession().selectAbSlot (1);
        check();
    }
}

// Whatever a restore keeps, the next save writes; that save must be one a
// restore accepts, or the user's session would be lost on the next load.
// The largest document: both roots full of the longest attributes kept,
// plus some too long to keep.
TEST_F (PluginState, ASavedSessionIsAlwaysOneThatLoads)
{
    auto xml = freshDocument (temp.folder);
    auto* slot = xml->getChildByName ("abSlot1")->getChildElement (0);
    for (auto* root : { xml.get(), slot })
    {
        // Each root is filled to two below the attribute limit with values of the longest kept
        // length; tooLong then brings it to one below the limit.
        for (int i = 0; root->getNumAttributes() < ostra::xmlLimits::maxAttributesPerElement - 2; ++i)
            root->setAttribute ("long" + juce::String (i),
                                juce::String::repeatedString ("v", (int) ostra::maxAttributeValueBytes));
        root->setAttribute ("tooLong", juce::String::repeatedString ("w", (int) ostra::maxAttributeValueBytes + 1));
    }
    // presetName at the longest kept length, so it survives restore and goes into the preset saved
    // later.
    xml->setAttribute ("presetName", juce::String::repeatedString ("n", (int) ostra::maxAttributeValueBytes));
    xml->getChildByAttribute ("id", "clipDrive")->setAttribute ("value", 7.0);
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine());
    // Confirms the test document itself is well formed before relying on it.
    ASSERT_TRUE (ostra::isWellFormedXml (text));
    restore (p, blobFromText (text));
    // The restore accepted the oversized document, so the saves below start from it.
    ASSERT_FLOAT_EQ (paramValue (p, "clipDrive"), 7.0f);

    // Saved from A, from B, and once more after switching back and saving a preset.
    for (int step = 0; step < 3; ++step)
    {
        SCOPED_TRACE (step);
        if (step == 1)
            p.getSession().selectAbSlot (1);
        if (step == 2)
        {
            p.getSession().selectAbSlot (0);
            p.getSession().getPresetManager().save ("Big");
            p.getSession().getPresetManager().load ("Big");
        }
        const auto saved = stateOf (p);
        const auto* bytes = static_cast<const char*> (saved.getData());
        // The text lies between the 8 header bytes and the trailing NUL.
        EXPECT_TRUE (ostra::isWellFormedXml (bytes + 8, saved.getSize() - 9));

        TempFolder folder;
        QuenmireAudioProcessor q (testOptions (folder.folder));
        restore (q, saved);
        // A fresh processor restoring each save must match p value for value and in its preset
        // name.
        EXPECT_EQ (allValues (q), allValues (p));
        EXPECT_EQ (q.getSession().getPresetName(), p.getSession().getPresetName());
    }
    // The over-long attribute was dropped on restore and never reaches a save.
    EXPECT_FALSE (xmlOf (stateOf (p))->hasAttribute ("tooLong"));
}

// Found by fuzzing: a restore wrote the parameters back in another order than
// the store's own, so a fresh session saved, restored and saved again gave
// different bytes (a host compares them to see whether anything changed).
TEST_F (PluginState, ARestoredSessionSavesTheSameBytes)
{
    // A fresh session saved, restored and saved again must give identical bytes.
    const auto fresh = stateOf (p);
    restore (p, fresh);
    EXPECT_EQ (stateOf (p), fresh);

    // Also through a preset load and both slots.
    p.getSession().getPresetManager().save ("Same");
    p.getSession().getPresetManager().load ("Same");
    p.getSession().selectAbSlot (1);
    p.getSession().selectAbSlot (0);
    const auto again = stateOf (p);
    restore (p, again);
    EXPECT_EQ (stateOf (p), again);
}
