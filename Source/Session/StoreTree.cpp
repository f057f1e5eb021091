/*
 * Converts parameter documents and arbitrary trees into the store's own tree form and writes
 * values back into the parameter store. storeTreeFromXml keeps only a document's root attributes
 * and the id/value pairs of its "PARAM" children. cleanStoreTree then rebuilds that, or any other
 * tree, into exactly one clamped "PARAM" per parameter, in the store's order. adoptStoreTree
 * installs the result. The other two helpers set values directly, notifying the host.
 */
#include "Session/StoreTree.h"

#include "Session/NumberValue.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace ostra
{
namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };

// Adds a root attribute to `tree` within the bounds of what trees keep.
void keepAttribute (juce::ValueTree& tree, const juce::Identifier& name, const juce::var& value)
{
    // An attribute past the 48th or longer than 4096 bytes is dropped without a trace. The count
    // includes names already present.
    if (tree.getNumProperties() < maxKeptAttributes && value.toString().getNumBytesAsUTF8() <= maxAttributeValueBytes)
        tree.setProperty (name, value, nullptr);
}

// A value in real units that the parameter can take: finite, inside its
// range; the default otherwise.
float legalValue (const juce::RangedAudioParameter& parameter, const juce::var* value)
{
    const auto& range = parameter.getNormalisableRange();
    // The default is stored normalised, so it is converted to real units to match the clamped
    // value returned below.
    const auto fallback = parameter.convertFrom0to1 (parameter.getDefaultValue());
    if (value == nullptr)
        return fallback;

    const auto v = numberValue (*value);
    if (! std::isfinite (v))
        return fallback;
    // For example, with a range of 0 to 10, a value of 30 is stored as 10 and -3 as 0.
    return (float) juce::jlimit ((double) range.start, (double) range.end, v);
}
} // namespace

juce::ValueTree storeTreeFromXml (const juce::XmlElement& element)
{
    // The root tag is always storeTreeType, whatever the element was called.
    juce::ValueTree tree (storeTreeType);
    for (int i = 0; i < element.getNumAttributes(); ++i)
        keepAttribute (tree, element.getAttributeName (i), element.getAttributeValue (i));

    // Only "PARAM" children are visited, and only their "id" and "value" are copied, as strings.
    // legalValue later turns the value into a number.
    for (const auto* child : element.getChildWithTagNameIterator (paramType.toString()))
    {
        juce::ValueTree param (paramType);
        for (const auto& name : { idAttribute, valueAttribute })
            if (child->hasAttribute (name.toString()))
                param.setProperty (name, child->getStringAttribute (name.toString()), nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}

juce::ValueTree cleanStoreTree (const juce::AudioProcessorValueTreeState& store, const juce::ValueTree& source)
{
    // One pass over the source's children: the first "PARAM" child per id.
    std::unordered_map<juce::String, juce::ValueTree> firstChildFor;
    // emplace keeps an existing entry, so of two children naming "clipDrive" the first wins.
    // Children whose id is not a string are skipped.
    for (const auto& child : source)
    {
        if (! child.hasType (paramType))
            continue;
        const auto* id = child.getPropertyPointer (idAttribute);
        if (id != nullptr && id->isString())
            firstChildFor.emplace (id->toString(), child);
    }

    juce::ValueTree tree (storeTreeType);
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        keepAttribute (tree, name, source.getProperty (name));
    }

    // In the store's own order, so that a saved session restores to the
    // same document; a parameter the store's tree lacks comes last.
    std::vector<const juce::RangedAudioParameter*> parameters;
    // Parameters are taken in the order of the store's tree first. The find below keeps a
    // parameter from being listed twice when the processor's own list is walked.
    for (const auto& child : store.state)
        if (child.hasType (paramType))
            if (const auto* ranged = store.getParameter (child.getProperty (idAttribute).toString()))
                parameters.push_back (ranged);
    for (const auto* p : store.processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
            if (std::find (parameters.begin(), parameters.end(), ranged) == parameters.end())
                parameters.push_back (ranged);

    for (const auto* ranged : parameters)
    {
        const auto found = firstChildFor.find (ranged->paramID);
        const auto* value = found != firstChildFor.end() ? found->second.getPropertyPointer (valueAttribute) : nullptr;

        juce::ValueTree param (paramType);
        param.setProperty (idAttribute, ranged->paramID, nullptr);
        // A missing child or missing "value" gives the default.
        param.setProperty (valueAttribute, legalValue (*ranged, value), nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}

void adoptStoreTree (juce::AudioProcessorValueTreeState& store, const juce::ValueTree& source)
{
    store.replaceState (cleanStoreTree (store, source));
}

void resetParametersToDefaults (juce::AudioProcessorValueTreeState& store)
{
    // getDefaultValue is normalised, which is what setValueNotifyingHost expects.
    for (auto* p : store.processor.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
}

void setParameterValue (juce::AudioProcessorValueTreeState& store, const juce::String& id, double value)
{
    if (! std::isfinite (value))
        return;
    if (auto* param = store.getParameter (id))
    {
        const auto& range = param->getNormalisableRange();
        // Clamped in real units before normalising. With a range of 0 to 10, a value of 1e9
        // becomes 10 and then 1.0.
        param->setValueNotifyingHost (
            param->convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, value)));
    }
}
} // namespace ostra
