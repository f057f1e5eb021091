#include "Session/PresetManager.h"

#include "Session/FactoryPresets.h"
#include "Session/StoreTree.h"
#include "Session/XmlCheck.h"

namespace ostra
{
namespace
{
const juce::String presetExtension { ".ostrapreset" };
const juce::Identifier uiModeAttribute { "uiMode" };
constexpr int maxNameLength = 64;

juce::StringArray userPresetNames (const juce::File& folder)
{
    juce::StringArray names;
    if (! folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
        names.add (file.getFileNameWithoutExtension());

    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
    {
        const auto folded = a.compareIgnoreCase (b);
        return folded != 0 ? folded < 0 : a.compare (b) < 0;
    });
    return names;
}

// Writes through a temporary file next to the target and moves it over the
// target only once every byte has arrived, so a failed write never leaves a
// half-written preset in place of a good one. The stream does not report a
// short write (a full disk, a quota), so the written size is checked too.
bool replaceFileContents (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (temp.getFile().getSize() != (juce::int64) bytes.getSize())
        return false;
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& s, juce::String& name, juce::File root)
    : store (s), presetName (name), rootFolder (std::move (root))
{
}

juce::File PresetManager::defaultRootFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Harbor Works")
        .getChildFile ("QUENmire");
}

juce::File PresetManager::getPresetFolder() const
{
    return rootFolder.getChildFile ("Presets");
}

bool PresetManager::ensureFoldersExist() const
{
    return getPresetFolder().createDirectory().wasOk() && getPresetFolder().isDirectory();
}

juce::String PresetManager::sanitise (const juce::String& name)
{
    return juce::File::createLegalFileName (name).substring (0, maxNameLength).trim();
}

juce::File PresetManager::fileForPreset (const juce::String& name) const
{
    // Joined by hand rather than with getChildFile, which would treat a
    // leading "~" as an absolute path to somebody's home folder.
    const auto folder = getPresetFolder().getFullPathName();
    return juce::File (folder + juce::File::getSeparatorString() + sanitise (name) + presetExtension);
}

std::vector<PresetManager::Entry> PresetManager::entries() const
{
    std::vector<Entry> list;
    for (const auto& preset : factoryPresets())
        list.push_back ({ preset.name, true, preset.category });
    for (const auto& name : userPresetNames (getPresetFolder()))
        list.push_back ({ name, false, {} });
    return list;
}

bool PresetManager::load (const juce::String& name)
{
    if (const auto* preset = findFactoryPreset (name))
    {
        resetParametersToDefaults (store);
        for (const auto& [id, value] : preset->values)
            setParameterValue (store, id, value);
        presetName = name;
        return true;
    }
    return loadUserFile (name);
}

bool PresetManager::loadUserFile (const juce::String& name)
{
    const auto file = fileForPreset (name);
    if (! file.existsAsFile())
        return false;

    const auto text = file.loadFileAsString();
    if (! isWellFormedXml (text))
        return false;

    const auto xml = juce::parseXML (text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (storeTreeType.toString()))
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;

    const auto uiMode = store.state.getPropertyPointer (uiModeAttribute);
    const auto keptUiMode = uiMode != nullptr ? std::optional<juce::var> (*uiMode) : std::nullopt;

    resetParametersToDefaults (store);
    adoptStoreTree (store, tree);
    if (keptUiMode)
        store.state.setProperty (uiModeAttribute, *keptUiMode, nullptr);

    presetName = name;
    return true;
}

bool PresetManager::save (const juce::String& name)
{
    const auto base = sanitise (name);
    if (base.isEmpty() || findFactoryPreset (base) != nullptr)
        return false;

    auto tree = store.copyState();
    tree.removeProperty (uiModeAttribute, nullptr);

    const auto xml = tree.createXml();
    if (xml == nullptr || ! ensureFoldersExist())
        return false;

    juce::MemoryOutputStream document;
    xml->writeTo (document);
    if (! replaceFileContents (fileForPreset (base), document.getMemoryBlock()))
        return false;

    presetName = base;
    return true;
}

bool PresetManager::remove (const juce::String& name)
{
    if (findFactoryPreset (name) != nullptr)
        return false;

    const auto file = fileForPreset (name);
    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    if (presetName == name)
        presetName = "Init";
    return true;
}
} // namespace ostra
