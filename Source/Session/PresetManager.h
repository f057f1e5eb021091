#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace ostra
{
// The preset library: the factory table plus one ".ostrapreset" XML file per
// user preset in "<documents>/Harbor Works/QUENmire/Presets". It acts on the
// parameter store and the name of the preset in use, both owned by the
// session. Message thread only.
class PresetManager
{
public:
    // `rootFolder` is the plug-in's user folder (normally defaultRootFolder());
    // presets live in its "Presets" child. Tests pass a folder of their own.
    PresetManager (juce::AudioProcessorValueTreeState& store, juce::String& presetName, juce::File rootFolder);

    static juce::File defaultRootFolder();

    juce::File getRootFolder() const { return rootFolder; }
    juce::File getPresetFolder() const;

    // Creates the preset folder and its missing parents; false when it
    // cannot. Also removes what interrupted saves left behind.
    bool ensureFoldersExist() const;

    // The file a user preset of this name lives in: always directly inside
    // the preset folder, whatever the name holds.
    juce::File fileForPreset (const juce::String& name) const;

    // The file base name for a preset name: the characters that file systems
    // or paths treat specially removed, at most 64 characters and short
    // enough that the file name with its extension fits in 255 bytes of
    // UTF-8, trimmed. The name a save answers with is this one, so the page
    // can tell the user when it differs from what was typed.
    static juce::String sanitise (const juce::String& name);

    struct Entry
    {
        juce::String name;
        bool factory = false;
        juce::String category; // empty for user presets
    };

    // Every preset: the factory table first, then the user files (regular
    // files only) sorted ignoring case.
    std::vector<Entry> entries() const;

    // The name of the preset in use.
    const juce::String& getPresetName() const noexcept { return presetName; }

    // Each returns whether anything changed.
    bool load (const juce::String& name);
    bool save (const juce::String& name);
    bool remove (const juce::String& name);

private:
    bool loadUserFile (const juce::String& name);

    juce::AudioProcessorValueTreeState& store;
    juce::String& presetName;
    juce::File rootFolder;
};
} // namespace ostra
