#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace ostra
{
// A preset compiled into the program: it names only the parameters it
// changes, each with a value in the parameter's real units.
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<juce::String, float>> values;
};

// The factory table in browsing order, built once on first use.
const std::vector<FactoryPreset>& factoryPresets();

// The first factory preset whose name matches exactly (case-sensitive), or null.
const FactoryPreset* findFactoryPreset (const juce::String& name);
} // namespace ostra
