// A/B compare: the live settings are the active slot, the other one is a
// stored copy of the parameter tree stamped with its preset name.
#include "PluginProcessor.h"

#include "StoreTree.h"

namespace
{
const juce::Identifier abPresetNameAttribute { "abPresetName" };
}

void QuenmireAudioProcessor::storeCurrentInto (int slot)
{
    auto copy = parameters.copyState();
    copy.setProperty (abPresetNameAttribute, presetName, nullptr);
    abSlots[slot != 0 ? 1 : 0] = copy;
}

juce::ValueTree QuenmireAudioProcessor::getAbSlotTree (int slot) const
{
    return abSlots[slot != 0 ? 1 : 0];
}

juce::var QuenmireAudioProcessor::abSetSlot (const juce::Array<juce::var>& args)
{
    if (args.isEmpty())
        return abSlot.load();

    const int target = (int) args[0] >= 1 ? 1 : 0;
    const int current = abSlot.load();
    if (target == current)
        return current;

    storeCurrentInto (current);
    abSlot.store (target);

    const auto& stored = abSlots[(std::size_t) target];
    if (stored.getNumChildren() > 0)
    {
        const auto copy = stored.createCopy();
        const auto name = copy.getProperty (abPresetNameAttribute).toString();
        ostra::adoptStoreTree (parameters, copy);
        if (name.isNotEmpty())
            presetName = name;
    }
    else
    {
        storeCurrentInto (target);
    }

    return abSlot.load();
}
