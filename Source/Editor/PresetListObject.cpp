#include "Editor/PresetListObject.h"

namespace ostra
{
juce::var presetListObject (const PresetManager& presets)
{
    juce::Array<juce::var> list;
    for (const auto& entry : presets.entries())
    {
        auto* item = new juce::DynamicObject();
        item->setProperty ("name", entry.name);
        item->setProperty ("factory", entry.factory);
        item->setProperty ("category", entry.category);
        list.add (juce::var (item));
    }

    auto* info = new juce::DynamicObject();
    info->setProperty ("current", presets.getPresetName());
    info->setProperty ("presets", list);
    info->setProperty ("folder", presets.getPresetFolder().getFullPathName());
    return juce::var (info);
}
} // namespace ostra
