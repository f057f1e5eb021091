#include "Session/StoreTree.h"

#include <cmath>

namespace ostra
{
namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };

bool hasParamChild (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasType (paramType) && child.getProperty (idAttribute).toString() == id)
            return true;
    return false;
}
} // namespace

void adoptStoreTree (juce::AudioProcessorValueTreeState& store, const juce::ValueTree& source)
{
    juce::ValueTree tree (storeTreeType);
    tree.copyPropertiesAndChildrenFrom (source, nullptr);

    for (auto* p : store.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());
        if (hasParamChild (tree, ranged->paramID))
        {
            // A value that is not a finite number ("nan", "inf") would reach
            // the parameter, the host and the next saved state as it is.
            for (auto child : tree)
                if (child.hasType (paramType) && child.getProperty (idAttribute).toString() == ranged->paramID
                    && child.hasProperty (valueAttribute) && ! std::isfinite ((double) child.getProperty (valueAttribute)))
                    child.setProperty (valueAttribute, defaultValue, nullptr);
            continue;
        }

        juce::ValueTree param (paramType);
        param.setProperty (idAttribute, ranged->paramID, nullptr);
        param.setProperty (valueAttribute, defaultValue, nullptr);
        tree.appendChild (param, nullptr);
    }

    store.replaceState (tree);
}

void resetParametersToDefaults (juce::AudioProcessorValueTreeState& store)
{
    for (auto* p : store.processor.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
}

void setParameterValue (juce::AudioProcessorValueTreeState& store, const juce::String& id, float value)
{
    if (auto* param = store.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace ostra
