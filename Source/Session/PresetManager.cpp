#include "Session/PresetManager.h"

#include "Session/FactoryPresets.h"
#include "Session/RegularFile.h"
#include "Session/StoreTree.h"
#include "Session/XmlCheck.h"

namespace ostra
{
namespace
{
const juce::String presetExtension { ".ostrapreset" };
const juce::Identifier uiModeAttribute { "uiMode" };
constexpr int maxNameLength = 64;
// File systems allow 255 bytes in a file name (ext4, btrfs, XFS; 255
// UTF-16 units on APFS and NTFS, which UTF-8 bytes never undercount); the
// extension takes 12 of them.
constexpr int maxFileNameBytes = 255;

// A save writes here first and renames the file over the preset only once
// every byte has arrived. The name starts with a dot and does not carry the
// preset extension, so an interrupted save is never listed as a preset.
const juce::String partialPrefix { ".quenmire-save-" };
const juce::String partialExtension { ".partial" };
// A save takes milliseconds: a partial file this old was left by one that
// never finished (a crash, a power cut) and is removed.
const juce::RelativeTime stalePartialAge = juce::RelativeTime::minutes (10);

juce::StringArray userPresetNames (const juce::File& folder)
{
    juce::StringArray names;
    if (! folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
        if (isRegularFile (file))
            names.add (file.getFileNameWithoutExtension());

    std::sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b) {
        const auto folded = a.compareIgnoreCase (b);
        return folded != 0 ? folded < 0 : a.compare (b) < 0;
    });
    return names;
}

void removeStalePartialFiles (const juce::File& folder)
{
    const auto cutoff = juce::Time::getCurrentTime() - stalePartialAge;
    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, partialPrefix + "*" + partialExtension))
        if (file.getLastModificationTime() < cutoff)
            file.deleteFile();
}

// Writes through a partial file next to the target and renames it over the
// target only once every byte has arrived, so a failed write never leaves a
// half-written preset in place of a good one. The stream does not report a
// short write (a full disk, a quota), so the written size is checked too.
bool replaceFileContents (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto partial = target.getParentDirectory().getNonexistentChildFile (
        partialPrefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), partialExtension,
        false);
    bool written = false;
    {
        juce::FileOutputStream out (partial);
        written = out.openedOk() && out.write (bytes.getData(), bytes.getSize());
        if (written)
        {
            out.flush();
            written = out.getStatus().wasOk();
        }
    }
    written = written && partial.getSize() == (juce::int64) bytes.getSize() && partial.replaceFileIn (target);
    if (! written)
        partial.deleteFile();
    return written;
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& s, juce::String& name, juce::File root)
    : store (s), presetName (name), rootFolder (std::move (root))
{}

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
    const auto folder = getPresetFolder();
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return false;
    removeStalePartialFiles (folder);
    return true;
}

juce::String PresetManager::sanitise (const juce::String& name)
{
    auto base = juce::File::createLegalFileName (name).substring (0, maxNameLength);
    const auto maxBaseBytes = (size_t) (maxFileNameBytes - presetExtension.getNumBytesAsUTF8());
    while (base.getNumBytesAsUTF8() > maxBaseBytes)
        base = base.dropLastCharacters (1);
    return base.trim();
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
    // The name becomes the preset name as it is, which every later save
    // carries: no listed preset has a name anywhere near this long.
    if (name.getNumBytesAsUTF8() > maxAttributeValueBytes)
        return false;

    // Only a regular file of at most the document limit is read: a FIFO or
    // device carrying a preset's name would block the message thread.
    const auto content = readRegularFile (fileForPreset (name), xmlLimits::maxBytes);
    if (! content || ! isWellFormedXml (static_cast<const char*> (content->getData()), content->getSize()))
        return false;

    const auto xml = juce::parseXML (content->toString());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (storeTreeType.toString()))
        return false;

    const auto tree = storeTreeFromXml (*xml);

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
