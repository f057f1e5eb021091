#include "Session/FactoryPresets.h"

namespace ostra
{
const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> table {
        { "Init", "Basics", {} },
        { "Transparent 0.5 dB", "Clean Mastering",
          { { "clipDrive", 0.5f }, { "clipSoftness", 15.0f }, { "clipCeiling", -1.0f } } },
        { "Modern Master", "Clean Mastering",
          { { "clipDrive", 2.0f }, { "clipSoftness", 25.0f }, { "punchAmount", 25.0f },
            { "punchSensitivity", 55.0f }, { "clipCeiling", -0.3f } } },
        { "Streaming Safe", "Clean Mastering",
          { { "clipDrive", 1.5f }, { "clipSoftness", 30.0f }, { "punchAmount", 20.0f }, { "clipCeiling", -1.0f } } },
        { "Gentle Peak Catch", "Clean Mastering",
          { { "clipDrive", 0.8f }, { "clipSoftness", 45.0f }, { "clipStereoLink", 100.0f }, { "clipCeiling", -0.5f } } },
        { "Loud And Proud", "Loud Mastering",
          { { "clipDrive", 4.5f }, { "clipSoftness", 20.0f }, { "punchAmount", 55.0f },
            { "punchSensitivity", 60.0f }, { "charMorph", 20.0f }, { "charColor", 30.0f } } },
        { "Club Master", "Loud Mastering",
          { { "clipDrive", 6.0f }, { "clipSoftness", 12.0f }, { "punchAmount", 70.0f },
            { "punchAttack", 2.0f }, { "punchFocus", 120.0f }, { "charMorph", 15.0f } } },
        { "Target 3 dB", "Loud Mastering",
          { { "targetOn", 1.0f }, { "targetAmount", 3.0f }, { "targetSpeed", 35.0f },
            { "targetMaxDrive", 10.0f }, { "punchAmount", 50.0f }, { "clipSoftness", 20.0f } } },
        { "Tape Warmth", "Warm",
          { { "clipDrive", 3.0f }, { "clipSoftness", 55.0f }, { "charMorph", 33.0f },
            { "charColor", 40.0f }, { "charHarmonics", 25.0f }, { "punchAmount", 30.0f } } },
        { "Round Bus Glue", "Warm",
          { { "clipDrive", 2.5f }, { "clipSoftness", 65.0f }, { "charMorph", 38.0f },
            { "charColor", 35.0f }, { "charHarmonics", 18.0f }, { "clipMix", 85.0f } } },
        { "Console Drive", "Analog",
          { { "clipDrive", 4.0f }, { "clipSoftness", 40.0f }, { "charMorph", 67.0f }, { "charColor", 55.0f },
            { "charAsymmetry", 30.0f }, { "charHarmonics", 40.0f }, { "charBias", 0.15f } } },
        { "Valve Ceiling", "Analog",
          { { "clipDrive", 5.0f }, { "clipSoftness", 50.0f }, { "charMorph", 72.0f }, { "charColor", 65.0f },
            { "charAsymmetry", 45.0f }, { "charHarmonics", 55.0f }, { "charBias", -0.2f }, { "punchAmount", 35.0f } } },
        { "Kick Keeper", "Punch",
          { { "clipDrive", 4.0f }, { "clipSoftness", 18.0f }, { "punchAmount", 85.0f }, { "punchSensitivity", 70.0f },
            { "punchAttack", 1.5f }, { "punchRelease", 90.0f }, { "punchFocus", 90.0f } } },
        { "Snare Snap", "Punch",
          { { "clipDrive", 3.5f }, { "clipSoftness", 22.0f }, { "punchAmount", 75.0f }, { "punchSensitivity", 65.0f },
            { "punchAttack", 2.5f }, { "punchRelease", 140.0f }, { "punchFocus", 1800.0f } } },
        { "Drum Bus Impact", "Punch",
          { { "clipDrive", 5.0f }, { "clipSoftness", 25.0f }, { "punchAmount", 65.0f },
            { "punchSensitivity", 60.0f }, { "punchAttack", 3.0f }, { "clipStereoLink", 80.0f } } },
        { "Folded Bus", "Creative",
          { { "clipDrive", 6.0f }, { "clipSoftness", 10.0f }, { "charMorph", 90.0f },
            { "charColor", 70.0f }, { "charHarmonics", 65.0f }, { "clipMix", 70.0f } } },
        { "Parallel Crush", "Creative",
          { { "clipDrive", 12.0f }, { "clipSoftness", 5.0f }, { "charMorph", 80.0f },
            { "charHarmonics", 80.0f }, { "clipMix", 40.0f } } },
        { "Wide Open", "Creative",
          { { "clipDrive", 5.5f }, { "charMorph", 60.0f }, { "charAsymmetry", 55.0f },
            { "clipStereoLink", 35.0f }, { "channelLink", 40.0f } } },
        { "Chaos Touch", "Chaos",
          { { "clipDrive", 3.0f }, { "charMorph", 40.0f }, { "chaosOn", 1.0f },
            { "chaosAmount", 12.0f }, { "punchAmount", 40.0f } } },
        { "Chaos Colour", "Chaos",
          { { "clipDrive", 4.5f }, { "charMorph", 55.0f }, { "chaosOn", 1.0f }, { "chaosAmount", 35.0f },
            { "charHarmonics", 45.0f }, { "punchAmount", 45.0f } } },
        { "Chaos Unleashed", "Chaos",
          { { "clipDrive", 8.0f }, { "charMorph", 85.0f }, { "chaosOn", 1.0f }, { "chaosAmount", 80.0f },
            { "charAsymmetry", 60.0f }, { "charHarmonics", 70.0f }, { "clipMix", 75.0f } } },
        { "Destroyed", "Experimental",
          { { "clipDrive", 18.0f }, { "clipSoftness", 0.0f }, { "charMorph", 100.0f }, { "charHarmonics", 100.0f },
            { "charAsymmetry", 80.0f }, { "chaosOn", 1.0f }, { "chaosAmount", 100.0f }, { "oversampling", 3.0f } } },
        { "Fold Machine", "Experimental",
          { { "clipDrive", 14.0f }, { "charMorph", 100.0f }, { "charColor", 90.0f }, { "charBias", 0.6f },
            { "chaosOn", 1.0f }, { "chaosAmount", 55.0f }, { "clipMix", 60.0f } } },
        { "Stereo Shredder", "Experimental",
          { { "clipDrive", 10.0f }, { "clipStereoLink", 0.0f }, { "channelLink", 0.0f },
            { "charAsymmetry", 70.0f }, { "chaosOn", 1.0f }, { "chaosAmount", 65.0f } } },
    };
    return table;
}

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : factoryPresets())
        if (preset.name == name)
            return &preset;
    return nullptr;
}
} // namespace ostra
