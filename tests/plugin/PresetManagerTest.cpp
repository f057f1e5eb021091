/*
 * Tests the preset manager through the processor's native calls (getPresets, loadPreset,
 * savePreset, deletePreset), each of which answers with the preset list: the current name, an
 * array of presets and the folder path. The Presets fixture gives every test a processor with its
 * own temporary preset folder. The local helpers pull names and counts out of those replies. Tests
 * check the factory table, loading over defaults, how names are cleaned, cut and kept inside the
 * folder, and that broken, hostile, non-regular or oversized files and failed or interrupted saves
 * change neither parameters nor the current name.
 */
#include "Session/PresetManager.h"
#include "HostileDocuments.h"
#include "NativeCall.h"
#include "Session/FactoryPresets.h"
#include "StateTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <future>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Keeps the list's order, so tests can check how user presets are sorted, and skips factory
// entries. Assumes the reply holds a presets array.
juce::StringArray userNames (const juce::var& info)
{
    juce::StringArray names;
    for (const auto& entry : *info["presets"].getArray())
        if (! (bool) entry["factory"])
            names.add (entry["name"].toString());
    return names;
}

// Counts entries whose factory flag converts to true.
int countFactory (const juce::var& info)
{
    int n = 0;
    for (const auto& entry : *info["presets"].getArray())
        n += (bool) entry["factory"] ? 1 : 0;
    return n;
}

// Returns the keys in the order the object holds them, so tests can compare both the exact set and
// the order of keys in a reply.
juce::StringArray propertyNames (const juce::var& object)
{
    juce::StringArray names;
    for (const auto& property : object.getDynamicObject()->getProperties())
        names.add (property.name.toString());
    return names;
}

// Every file below `folder`, as paths relative to it.
juce::StringArray filesBelow (const juce::File& folder)
{
    // Searches recursively and includes directories, so a stray subfolder or leftover partial file
    // shows up in the result.
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        paths.add (f.getRelativePathFrom (folder));
    // A case-sensitive sort makes the joined string predictable: "Presets" sorts before
    // "evil.ostrapreset" because upper case comes first.
    paths.sort (false);
    return paths;
}
} // namespace

// Wraps the processor's native calls so that each test can act the way the page does and inspect
// the list it gets back.
class Presets : public StateFixture
{
protected:
    // Bound from p, which the base fixture constructs before this member is initialised.
    ostra::PresetManager& presets = p.getSession().getPresetManager();
    juce::File presetFolder = temp.folder.getChildFile ("Presets");

    // Through the page's natives, which answer with the preset list.
    juce::var list() { return callNative (p, "getPresets"); }
    // Load, save and delete all answer with the full list, even when they refuse the request.
    juce::var load (const juce::String& name) { return callNative (p, "loadPreset", { name }); }
    juce::var save (const juce::String& name) { return callNative (p, "savePreset", { name }); }
    juce::var remove (const juce::String& name) { return callNative (p, "deletePreset", { name }); }
};

// The folder exists right after construction. The reply has exactly three keys in a fixed order,
// and its 24 entries match the factory table in table order.
TEST_F (Presets, FirstRunListsTheFactoryTableAndCreatesTheFolder)
{
    EXPECT_TRUE (presetFolder.isDirectory());
    const auto info = list();
    EXPECT_EQ (propertyNames (info), juce::StringArray ({ "current", "presets", "folder" }));
    EXPECT_EQ (info["current"].toString(), "Init");
    EXPECT_EQ (info["folder"].toString(), presetFolder.getFullPathName());

    const auto& list = *info["presets"].getArray();
    // An ASSERT, so the indexed loop below never reads past a short list.
    ASSERT_EQ (list.size(), 24);
    EXPECT_EQ (propertyNames (list[0]), juce::StringArray ({ "name", "factory", "category" }));
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ (list[i]["name"].toString(), ostra::factoryPresets()[(size_t) i].name);
        EXPECT_EQ (list[i]["category"].toString(), ostra::factoryPresets()[(size_t) i].category);
        EXPECT_TRUE ((bool) list[i]["factory"]);
    }
    EXPECT_EQ (list[0]["name"].toString(), "Init");
    EXPECT_EQ (list[23]["name"].toString(), "Stereo Shredder");
}

// The per-category counts add up to the table size: 1+4+3+2+2+3+3+3+3 = 24.
TEST (FactoryPresets, TableIsConsistent)
{
    const auto& table = ostra::factoryPresets();
    ASSERT_EQ (table.size(), 24u);

    std::map<juce::String, int> perCategory;
    std::set<juce::String> names;
    for (const auto& preset : table)
    {
        ++perCategory[preset.category];
        // insert returns false for a repeated name, which flags duplicate preset names.
        EXPECT_TRUE (names.insert (preset.name).second) << preset.name;
        for (const auto& [id, value] : preset.values)
        {
            const auto index = ostra::params::indexOf (id.toStdString());
            // An ASSERT, so all[index] below is never read for an id the parameter table doesn't
            // know.
            ASSERT_LT (index, ostra::params::count) << preset.name << " " << id;
            EXPECT_GE (value, ostra::params::all[index].minimum) << preset.name << " " << id;
            EXPECT_LE (value, ostra::params::all[index].maximum) << preset.name << " " << id;
        }
    }
    const std::map<juce::String, int> expected { { "Basics", 1 },   { "Clean Mastering", 4 }, { "Loud Mastering", 3 },
                                                 { "Warm", 2 },     { "Analog", 2 },          { "Punch", 3 },
                                                 { "Creative", 3 }, { "Chaos", 3 },           { "Experimental", 3 } };
    EXPECT_EQ (perCategory, expected);
    // Lookup by name is case-sensitive: a lower-case spelling finds nothing.
    EXPECT_EQ (ostra::findFactoryPreset ("club master"), nullptr);
    EXPECT_NE (ostra::findFactoryPreset ("Club Master"), nullptr);
}

// Loading any factory preset sets its listed values and every other
// parameter to its default, whatever was set before.
TEST_F (Presets, EveryFactoryPresetLoadsOverDefaults)
{
    // Before each load, every parameter is moved to the normalised value 0.77. Any parameter the
    // load failed to reset would then stand out from its default.
    for (const auto& preset : ostra::factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (0.77f);

        const auto info = load (preset.name);
        EXPECT_EQ (info["current"].toString(), preset.name);

        // The expected state is the defaults with only the preset's listed values overlaid.
        auto expected = defaultValues (p);
        for (const auto& [id, value] : preset.values)
            expected[ostra::params::indexOf (id.toStdString())] = value;
        const auto actual = allValues (p);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], 1e-4f * std::max (1.0f, std::abs (expected[i])))
                << ostra::params::all[i].id;
    }
}

TEST_F (Presets, FactoryEdgeCases)
{
    load ("Target 3 dB");
    EXPECT_EQ (paramValue (p, "targetOn"), 1.0f);
    EXPECT_EQ (paramValue (p, "charOn"), 1.0f);
    EXPECT_EQ (paramValue (p, "chaosOn"), 0.0f);

    load ("Destroyed");
    EXPECT_EQ (paramValue (p, "oversampling"), 3.0f);
    EXPECT_EQ (paramValue (p, "clipSoftness"), 0.0f);

    load ("Snare Snap");
    // getValue is the normalised position, so this checks where punchFocus sits in its range, not
    // its plain value.
    EXPECT_NEAR (p.getParameterStore().getParameter ("punchFocus")->getValue(), 0.484f, 0.001f);
}

TEST_F (Presets, SaveListLoadAndDeleteAUserPreset)
{
    setParam (p, "clipDrive", 7.25f);
    setParam (p, "punchFocus", 777.0f);
    // Read back after setting, so the snapshot holds whatever values the parameters actually
    // accepted.
    const auto saved = allValues (p);

    auto info = save ("My Bus");
    EXPECT_EQ (info["current"].toString(), "My Bus");
    EXPECT_TRUE (presetFolder.getChildFile ("My Bus.ostrapreset").existsAsFile());
    const auto& list = *info["presets"].getArray();
    // The user preset comes after the 24 factory entries, at index 24, with an empty category.
    ASSERT_EQ (list.size(), 25);
    EXPECT_EQ (list[24]["name"].toString(), "My Bus");
    EXPECT_FALSE ((bool) list[24]["factory"]);
    EXPECT_EQ (list[24]["category"].toString(), "");

    // Loading a different preset first means the reload below must really restore the saved
    // values.
    load ("Destroyed");
    info = load ("My Bus");
    EXPECT_EQ (info["current"].toString(), "My Bus");
    EXPECT_EQ (allValues (p), saved);

    // Deleting the current preset changes the current name back to "Init" but leaves the parameter
    // values as they are.
    info = remove ("My Bus");
    EXPECT_EQ (info["current"].toString(), "Init");
    EXPECT_EQ (allValues (p), saved);
    EXPECT_FALSE (presetFolder.getChildFile ("My Bus.ostrapreset").exists());
    EXPECT_TRUE (userNames (info).isEmpty());
}

TEST_F (Presets, SavedFileLayoutLeavesOutTheViewMode)
{
    // Leaving easy mode gives the live view mode the value "advanced", which the last check
    // expects to survive a preset load.
    p.getSession().setEasyMode (false);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize()); // the live root now carries "uiMode"
    ASSERT_TRUE (p.getParameterStore().state.hasProperty ("uiMode"));

    save ("Plain");
    const auto text = presetFolder.getChildFile ("Plain.ostrapreset").loadFileAsString();
    // The file starts with an XML declaration followed by a CRLF line break.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.contains ("uiMode"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QUENmire");
    // The root holds 34 children, the same count the live state keeps in the PARAM test below.
    EXPECT_EQ (xml->getNumChildElements(), 34);

    // Loading keeps the live view mode.
    load ("Plain");
    EXPECT_EQ (p.getParameterStore().state["uiMode"].toString(), "advanced");
}

TEST_F (Presets, SaveCleansTheNameAndRefusesFactoryAndEmptyNames)
{
    // Surrounding spaces are trimmed and "/" and "?" are removed, so "  Lo/ud?  " becomes "Loud".
    auto info = save ("  Lo/ud?  ");
    EXPECT_EQ (info["current"].toString(), "Loud");
    EXPECT_TRUE (presetFolder.getChildFile ("Loud.ostrapreset").existsAsFile());

    // Factory names (including "Init") and names that are empty after cleaning are refused. Each
    // refusal keeps "Loud" as current and writes nothing.
    for (auto name : { "Club Master", "", "   ", "///", "?*<>|", "Init" })
    {
        SCOPED_TRACE (name);
        info = save (name);
        EXPECT_EQ (info["current"].toString(), "Loud");
        EXPECT_EQ (userNames (info), juce::StringArray ({ "Loud" }));
    }
    // Only the one accepted file exists, so no refused save left a file or a partial behind.
    EXPECT_EQ (filesBelow (presetFolder).joinIntoString ("|"), "Loud.ostrapreset");
}

TEST_F (Presets, LongNamesAreCutTo64Characters)
{
    // Ten letters repeated seven times give 70 characters, which are cut to the first 64.
    const juce::String seventy = juce::String::repeatedString ("abcdefghij", 7);
    auto info = save (seventy);
    EXPECT_EQ (info["current"].toString(), seventy.substring (0, 64));
    EXPECT_TRUE (presetFolder.getChildFile (seventy.substring (0, 64) + ".ostrapreset").existsAsFile());

    // 70 non-ASCII characters: cut by characters, not bytes.
    const auto wide = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe6\xb7\xb7")), 35);
    // Thirty-five repeats of a two-character string give 70 characters. Counting bytes instead
    // would cut at a different place.
    info = save (wide);
    EXPECT_EQ (info["current"].toString(), wide.substring (0, 64));
    EXPECT_EQ (info["current"].toString().length(), 64);
    EXPECT_TRUE (presetFolder.getChildFile (wide.substring (0, 64) + ".ostrapreset").existsAsFile());
    load ("Init");
    // Loading by the uncut name finds the cut file. The test expects the reply to carry the name
    // exactly as it was passed.
    EXPECT_EQ (load (wide)["current"].toString(), wide);
}

// Whatever the name, saving, loading and deleting stay inside the preset
// folder.
TEST_F (Presets, NamesNeverReachOutsideThePresetFolder)
{
    // Something to aim at outside the folder.
    const auto outside = temp.folder.getChildFile ("evil.ostrapreset");
    // Its clipDrive of 24 differs from the -7 saved below, so a load that reached this file would
    // show.
    outside.replaceWithText ("<QUENmire><PARAM id=\"clipDrive\" value=\"24\"/></QUENmire>");
    // Outside the temp folder altogether. No save may ever create it.
    const auto homeTarget = juce::File ("~").getChildFile ("quenmire-never.ostrapreset");

    struct Case
    {
        juce::String name;
        juce::String base;
    };
    // Each case pairs a name with its cleaned base. Path separators and the drive colon are
    // removed, while dots, tildes, control characters and non-ASCII text stay. "." or ".." still
    // stays inside the folder because the suffix is appended: ".." becomes "...ostrapreset".
    const Case cases[] = {
        { "../evil", "..evil" },
        { "..\\evil", "..evil" },
        { "..", ".." },
        { ".", "." },
        { "/etc/passwd", "etcpasswd" },
        { temp.folder.getFullPathName() + "/evil", (temp.folder.getFullPathName() + "evil").removeCharacters ("/") },
        { "~/quenmire-never", "~quenmire-never" },
        { "~root", "~root" },
        { "C:\\evil", "Cevil" },
        { "a\nb\tc\x01"
          "d",
          "a\nb\tc\x01"
          "d" },
        { "\x1b[31m red", "\x1b[31m red" },
        { " \t\r\n ", "" },
        { juce::String (juce::CharPointer_UTF8 ("M\xc3\xa9lange \xe6\xb7\xb7\xe9\x9f\xb3 \xe2\x9c\x93")),
          juce::String (juce::CharPointer_UTF8 ("M\xc3\xa9lange \xe6\xb7\xb7\xe9\x9f\xb3 \xe2\x9c\x93")) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        // Cleaning is idempotent: a cleaned base cleans to itself.
        EXPECT_EQ (ostra::PresetManager::sanitise (c.name), c.base);
        EXPECT_EQ (ostra::PresetManager::sanitise (c.base), c.base);
        // Whatever the name, the file resolves to a direct child of the preset folder.
        EXPECT_EQ (presets.fileForPreset (c.name).getParentDirectory(), presetFolder);

        setParam (p, "clipDrive", -7.0f);
        auto info = save (c.name);
        const auto file = presets.fileForPreset (c.name);
        EXPECT_EQ (file.getFullPathName(), presetFolder.getFullPathName() + "/" + c.base + ".ostrapreset");
        // A name that is only whitespace cleans to empty, so the save is refused and no file named
        // ".ostrapreset" appears.
        if (c.base.isEmpty())
        {
            EXPECT_FALSE (file.exists());
            EXPECT_TRUE (userNames (info).isEmpty());
            continue;
        }
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (info["current"].toString(), c.base);
        EXPECT_EQ (userNames (info), juce::StringArray ({ c.base }));

        load ("Init");
        load (c.name);
        EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), -7.0f); // the saved file, never the outside one

        // Delete removes only the file inside the folder. The outside target must still exist
        // afterwards.
        remove (c.name);
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (outside.existsAsFile());
    }
    EXPECT_FALSE (homeTarget.exists());
    // After every case, only the preset folder and the planted outside file remain under the temp
    // folder.
    EXPECT_EQ (filesBelow (temp.folder).joinIntoString ("|"), "Presets|evil.ostrapreset");
}

TEST_F (Presets, UserPresetsAreSortedIgnoringCaseAfterTheFactoryOnes)
{
    // Files are written straight to disk, including one that shares a factory name. The .txt file
    // and the file in a subfolder must not be listed.
    for (auto name : { "beta", "Alpha", "alpha2", "Gamma", "Club Master" })
        presetFolder.getChildFile (juce::String (name) + ".ostrapreset").replaceWithText ("<QUENmire/>");
    presetFolder.getChildFile ("notes.txt").replaceWithText ("x");
    presetFolder.getChildFile ("Sub").createDirectory();
    presetFolder.getChildFile ("Sub/Hidden.ostrapreset").replaceWithText ("<QUENmire/>");

    const auto info = list();
    EXPECT_EQ (countFactory (info), 24);
    // Sorting ignores case: "Alpha" comes before "alpha2", and "Club Master" falls between "beta"
    // and "Gamma". A user file with a factory name is still listed as a user entry.
    EXPECT_EQ (userNames (info), juce::StringArray ({ "Alpha", "alpha2", "beta", "Club Master", "Gamma" }));
    const auto& list = *info["presets"].getArray();
    // 24 factory entries plus 5 user files gives 29. The last factory entry stays at index 23,
    // ahead of every user preset.
    EXPECT_EQ (list.size(), 29);
    EXPECT_TRUE ((bool) list[23]["factory"]);
}

TEST_F (Presets, AFactoryNameAlwaysLoadsTheFactoryPreset)
{
    presetFolder.getChildFile ("Club Master.ostrapreset")
        .replaceWithText ("<QUENmire><PARAM id=\"clipDrive\" value=\"-20\"/></QUENmire>");
    // The factory preset wins, so clipDrive takes the factory value 6 and not the file's -20.
    load ("Club Master");
    EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), 6.0f);
    // Delete refuses factory names, so the same-named user file stays on disk.
    remove ("Club Master");
    EXPECT_TRUE (presetFolder.getChildFile ("Club Master.ostrapreset").existsAsFile());
}

TEST_F (Presets, BrokenOrMissingUserFilesChangeNothing)
{
    // A factory preset plus one edit gives a state that is neither the defaults nor a clean
    // preset, so any partial load would change it.
    setParam (p, "charColor", 66.0f);
    load ("Tape Warmth");
    setParam (p, "outGain", 2.0f);
    const auto values = allValues (p);

    presetFolder.getChildFile ("broken.ostrapreset").replaceWithText ("<QUENmire><PARAM id=\"clipDrive\"");
    presetFolder.getChildFile ("foreign.ostrapreset")
        .replaceWithText ("<Other><PARAM id=\"clipDrive\" value=\"3\"/></Other>");
    presetFolder.getChildFile ("empty.ostrapreset").create();
    presetFolder.getChildFile ("binary.ostrapreset").replaceWithData ("\0\1\2\3\xff", 5);
    presetFolder.getChildFile ("folder.ostrapreset").createDirectory();

    // The cases are a truncated document, a foreign root tag, an empty file, binary bytes, a
    // directory and a missing file. Each must leave the current name and every value unchanged.
    for (auto name : { "broken", "foreign", "empty", "binary", "folder", "missing" })
    {
        SCOPED_TRACE (name);
        const auto info = load (name);
        EXPECT_EQ (info["current"].toString(), "Tape Warmth");
        EXPECT_EQ (allValues (p), values);
    }
}

TEST_F (Presets, UserFileWithMissingParametersLoadsDefaultsForThem)
{
    // The root tag is in lower case and still loads. The NaN value and the unknown id are dropped,
    // so charColor falls back to its default.
    presetFolder.getChildFile ("Partial.ostrapreset")
        .replaceWithText ("<quenmire><PARAM id=\"clipDrive\" value=\"3.5\"/><PARAM id=\"charColor\" "
                          "value=\"nan\"/><PARAM id=\"nope\" value=\"1\"/></quenmire>");
    // Loading a factory preset first makes it visible that the partial load resets every unlisted
    // parameter to its default.
    load ("Snare Snap");
    load ("Partial");
    auto expected = defaultValues (p);
    expected[ostra::params::clipDrive] = 3.5f;
    EXPECT_EQ (allValues (p), expected);
    EXPECT_EQ (p.getSession().getPresetName(), "Partial");
    // The live state keeps its own root type, whatever the case of the file's tag.
    EXPECT_EQ (p.getParameterStore().state.getType().toString(), "QUENmire");
}

TEST_F (Presets, DeleteOnlyTouchesExistingUserFiles)
{
    save ("Keep");
    save ("Other");
    // Deleting a non-current preset keeps "Other" as current. Factory and missing names are
    // refused without any change.
    EXPECT_EQ (remove ("Keep")["current"].toString(), "Other");
    EXPECT_EQ (remove ("Init")["current"].toString(), "Other");
    EXPECT_EQ (remove ("Missing")["current"].toString(), "Other");
    EXPECT_EQ (userNames (list()), juce::StringArray ({ "Other" }));
}

TEST_F (Presets, CallsWithoutArgumentOnlyAnswerTheList)
{
    save ("One");
    setParam (p, "clipDrive", 3.0f);
    const auto values = allValues (p);
    // Each call is made with no argument and must only answer the list, changing nothing.
    const std::function<juce::var()> calls[] {
        [this] { return callNative (p, "loadPreset"); },
        [this] { return callNative (p, "savePreset"); },
        [this] { return callNative (p, "deletePreset"); },
    };
    for (const auto& call : calls)
    {
        const auto info = call();
        EXPECT_EQ (info["current"].toString(), "One");
        EXPECT_EQ (userNames (info), juce::StringArray ({ "One" }));
        EXPECT_EQ (allValues (p), values);
    }
}

// A write that fails part-way (here: the file size limit standing in for a
// full disk) leaves the previous preset file untouched.
TEST_F (Presets, FailedSaveKeepsThePreviousFile)
{
    setParam (p, "clipDrive", 1.0f);
    save ("Keep");
    const auto file = presetFolder.getChildFile ("Keep.ostrapreset");
    const auto good = file.loadFileAsString();
    load ("Init");
    setParam (p, "clipDrive", 9.0f);

    // SIGXFSZ would otherwise end the process when the size limit is exceeded. Ignoring it makes
    // the write fail with an error instead.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    getrlimit (RLIMIT_FSIZE, &previous);
    rlimit tiny = previous;
    // Only the soft limit is lowered, to 200 bytes, which is far below the size of a saved preset.
    // The hard limit stays, so the limit can be raised back.
    tiny.rlim_cur = 200;
    setrlimit (RLIMIT_FSIZE, &tiny);
    const auto info = save ("Keep");
    // The limit and handler are restored at once, so later writes in this and other tests are not
    // cut short.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    // The save failed, so "Init" from the earlier load stays current.
    EXPECT_EQ (info["current"].toString(), "Init");
    EXPECT_EQ (file.loadFileAsString(), good);
    // No partial file from the failed write is left beside the old one.
    EXPECT_EQ (filesBelow (presetFolder).joinIntoString ("|"), "Keep.ostrapreset");
}

TEST (PresetFolder, MissingDocumentsFolderIsCreated)
{
    TempFolder temp;
    // None of these folders exist yet, so the processor must create the whole chain down to
    // Presets.
    const auto root = temp.folder.getChildFile ("Documents/Harbor Works/QUENmire");
    QuenmireAudioProcessor p (testOptions (root));
    EXPECT_TRUE (root.getChildFile ("Presets").isDirectory());
}

TEST (PresetFolder, UnwritableDocumentsFolderListsNoUserPresetsAndRefusesSaves)
{
    TempFolder temp;
    const auto blocker = temp.folder.getChildFile ("Documents");
    // A regular file sits where a parent folder must go, so nothing below it can ever be created.
    blocker.replaceWithText ("a file where the folder should be");
    const auto root = blocker.getChildFile ("Harbor Works/QUENmire");

    QuenmireAudioProcessor p (testOptions (root));
    auto info = callNative (p, "getPresets");
    // Only the 24 factory entries are listed. Save, delete and load of a user name are all refused
    // and keep "Init".
    EXPECT_EQ (info["presets"].getArray()->size(), 24);

    setParam (p, "clipDrive", 2.0f);
    info = callNative (p, "savePreset", { "Mine" });
    EXPECT_EQ (info["current"].toString(), "Init");
    EXPECT_EQ (info["presets"].getArray()->size(), 24);
    EXPECT_EQ (callNative (p, "deletePreset", { "Mine" })["current"].toString(), "Init");
    EXPECT_EQ (callNative (p, "loadPreset", { "Mine" })["current"].toString(), "Init");
    EXPECT_FALSE (root.exists());
    EXPECT_TRUE (blocker.existsAsFile());
}

// The same documents that crash or stall a restore, as preset files: a
// load must change nothing, and the list keeps the current name.
TEST_F (Presets, HostilePresetFilesChangeNothing)
{
    setParam (p, "charColor", 66.0f);
    load ("Tape Warmth");
    setParam (p, "outGain", 2.0f);
    const auto values = allValues (p);

    // Each document is written to the same file name in turn and loaded, over the same edited
    // state.
    for (const auto& document : hostileDocuments())
    {
        SCOPED_TRACE (document.what);
        presetFolder.getChildFile ("Hostile.ostrapreset").replaceWithText (document.text);
        const auto info = load ("Hostile");
        EXPECT_EQ (info["current"].toString(), "Tape Warmth");
        EXPECT_EQ (allValues (p), values);
    }
}

// A preset file is read like a saved session: only PARAM children set
// parameters, the first one per parameter, finite and within its range.
TEST_F (Presets, OnlyParamChildrenOfAPresetFileCount)
{
    // charMorph appears twice and only the first value, 20, counts. outGain 1e30 is held to its
    // maximum, 24. clipMix -inf is dropped and falls back to its default. The Note elements are
    // ignored.
    presetFolder.getChildFile ("Notes.ostrapreset")
        .replaceWithText ("<QUENmire><PARAM id=\"clipDrive\" value=\"3\"/><PARAM id=\"charMorph\" value=\"20\"/>"
                          "<PARAM id=\"outGain\" value=\"1e30\"/><PARAM id=\"clipMix\" value=\"-inf\"/>"
                          "<Note id=\"clipDrive\" value=\"-20\"/><Note id=\"clipCeiling\" value=\"nan\"/>"
                          "<PARAM id=\"charMorph\" value=\"55\"/><PARAM id=\"nonexistent\" value=\"1\"/></QUENmire>");
    // Set beforehand so the check shows the load resets clipCeiling to its default, unaffected by
    // the Note element carrying its id.
    setParam (p, "clipCeiling", -5.0f);
    load ("Notes");

    auto expected = defaultValues (p);
    expected[ostra::params::clipDrive] = 3.0f;
    expected[ostra::params::charMorph] = 20.0f;
    expected[ostra::params::outGain] = 24.0f;
    EXPECT_EQ (allValues (p), expected);
    // The live state keeps its 34 children. Nothing from the file's other elements is copied in.
    EXPECT_EQ (p.getParameterStore().state.getNumChildren(), 34);
    EXPECT_FALSE (p.getParameterStore().state.getChildWithName ("Note").isValid());

    // Saved again, nothing of the rest travels on.
    save ("Again");
    const auto text = presetFolder.getChildFile ("Again.ostrapreset").loadFileAsString();
    EXPECT_FALSE (text.contains ("Note") || text.contains ("nonexistent") || text.contains ("nan")
                  || text.contains ("e+30"));
}

// Whatever carries a preset's name but is no regular file is neither
// listed nor read, and a file larger than any document the plug-in accepts
// is not read: a FIFO blocked the message thread on opening, a device or a
// huge file would be read without end.
TEST_F (Presets, OnlyRegularFilesOfBoundedSizeAreListedAndRead)
{
    setParam (p, "clipDrive", 5.0f);
    const auto values = allValues (p);

    const auto pipe = presetFolder.getChildFile ("Pipe.ostrapreset");
    // A FIFO under a preset name. Opening it for reading blocks until a writer appears.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = presetFolder.getChildFile ("Device.ostrapreset");
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (device, true));
    const auto huge = presetFolder.getChildFile ("Huge.ostrapreset");
    // Valid content followed by 2 MiB of spaces, which goes past the size limit for reading.
    huge.replaceWithText ("<QUENmire><PARAM id=\"clipDrive\" value=\"-7\"/></QUENmire>"
                          + juce::String::repeatedString (" ", 2 * 1024 * 1024));
    const auto fine = presetFolder.getChildFile ("Fine.ostrapreset");
    fine.replaceWithText ("<QUENmire><PARAM id=\"clipDrive\" value=\"-7\"/></QUENmire>");
    const auto linked = presetFolder.getChildFile ("Linked.ostrapreset");
    // A symlink to a regular file is followed, so it is both listed and readable.
    ASSERT_TRUE (fine.createSymbolicLink (linked, true));

    // A file too large to read is still a file, listed like a broken one.
    EXPECT_EQ (userNames (list()), juce::StringArray ({ "Fine", "Huge", "Linked" }));

    for (auto name : { "Pipe", "Device", "Huge" })
    {
        SCOPED_TRACE (name);
        // On a second thread, so that a load that blocks fails the test
        // instead of hanging it; a writer opening the FIFO releases it.
        auto loading = std::async (std::launch::async, [this, name] { return load (name)["current"].toString(); });
        if (loading.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the load blocked";
            // A non-blocking open for writing releases a reader stuck opening the FIFO, so get()
            // below can return.
            const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close (writer);
        }
        // Each refused load keeps "Init", the fixture's starting preset.
        EXPECT_EQ (loading.get(), "Init");
        EXPECT_EQ (allValues (p), values);
    }

    EXPECT_EQ (load ("Linked")["current"].toString(), "Linked");
    EXPECT_FLOAT_EQ (paramValue (p, "clipDrive"), -7.0f);
}

// A save writes a hidden partial file first: one that an interrupted save
// left behind is never listed, and is removed once it is clearly stale.
TEST_F (Presets, InterruptedSavesLeaveNothingInTheList)
{
    save ("Kept");
    // Partial files start with a dot and don't end in .ostrapreset, which keeps them out of the
    // list.
    const auto stale = presetFolder.getChildFile (".quenmire-save-1a2b3c.partial");
    const auto recent = presetFolder.getChildFile (".quenmire-save-4d5e6f.partial");
    for (const auto& f : { stale, recent })
        f.replaceWithText (presetFolder.getChildFile ("Kept.ostrapreset").loadFileAsString().substring (0, 100));
    // Backdated by an hour so that it counts as stale. The other partial stays recent.
    ASSERT_TRUE (stale.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));

    EXPECT_EQ (userNames (list()), juce::StringArray ({ "Kept" }));

    // The next save, or the next plug-in instance, clears what is stale; a
    // recent one may belong to a save in progress elsewhere and stays.
    save ("Other");
    // The save removed the stale partial and left the recent one alone.
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (recent.exists());
    EXPECT_EQ (userNames (list()), juce::StringArray ({ "Kept", "Other" }));

    ASSERT_TRUE (recent.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    // Building a new processor on the same root sweeps partials that have become stale.
    QuenmireAudioProcessor next (testOptions (temp.folder));
    EXPECT_FALSE (recent.exists());
    EXPECT_EQ (filesBelow (presetFolder).joinIntoString ("|"), "Kept.ostrapreset|Other.ostrapreset");
}

// File systems allow 255 bytes in a file name: a name is cut by bytes as
// well as characters, the file is written under the name the list shows,
// and that name loads it again.
TEST_F (Presets, NamesAreCutToWhatAFileNameCanHold)
{
    const juce::String four (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8")); // U+1F3B8, four bytes
    struct Case
    {
        juce::String name;
        int characters;
        int bytes;
    };
    // The base is limited to 243 bytes, which is 255 minus the 12 bytes of ".ostrapreset". 64
    // four-byte characters (256 bytes) are cut to 60 (240 bytes). 60 of them plus "abc" fits
    // exactly at 243, and adding "d" makes 244, so the "d" is dropped. Two-byte and ASCII names
    // stay at 64 characters.
    const Case cases[] = {
        { juce::String::repeatedString (four, 64), 60, 240 },
        { juce::String::repeatedString (four, 60) + "abc", 63, 243 },
        { juce::String::repeatedString (four, 60) + "abcd", 63, 243 },
        { juce::String::repeatedString (four, 61), 60, 240 },
        { juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 64), 64, 128 },
        { juce::String::repeatedString ("x", 64), 64, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        const auto base = ostra::PresetManager::sanitise (c.name);
        EXPECT_EQ (base.length(), c.characters);
        EXPECT_EQ ((int) base.getNumBytesAsUTF8(), c.bytes);
        // A cut base cleans to itself, so saving, listing and loading all agree on the same file
        // name.
        EXPECT_EQ (ostra::PresetManager::sanitise (base), base);

        const auto info = save (c.name);
        EXPECT_EQ (info["current"].toString(), base);
        EXPECT_TRUE (presetFolder.getChildFile (base + ".ostrapreset").existsAsFile());
        EXPECT_TRUE (userNames (info).contains (base));
        load ("Init");
        // The cut name loads the file it was saved under. Deleting it, as the current preset,
        // brings "Init" back.
        EXPECT_EQ (load (base)["current"].toString(), base);
        EXPECT_EQ (remove (base)["current"].toString(), "Init");
    }
}
