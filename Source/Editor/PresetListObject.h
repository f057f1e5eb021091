#pragma once

#include "Session/PresetManager.h"

namespace ostra
{
// The preset list as the page reads it: "current" (the preset in use),
// "presets" (each with "name", "factory" and "category"; factory presets
// first, then the user's), "folder" (where user presets live).
juce::var presetListObject (const PresetManager& presets);
} // namespace ostra
