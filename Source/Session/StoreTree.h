#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostra
{
// The root type of the parameter store's tree, of the state document, of
// preset files and of stored A/B slots.
inline const juce::Identifier storeTreeType { "QUENmire" };

// What a tree keeps of a document's root attributes: the first 48, each of
// at most 4096 bytes of UTF-8. Root attributes are carried into every later
// save, into the stored slot and into presets, where the settings and the
// slot's preset name are added to them; within these bounds whatever the
// plug-in saves stays inside the document limits (64 attributes per
// element, 1 MiB), so a session it saved is never one it refuses to load.
inline constexpr int maxKeptAttributes = 48;
inline constexpr std::size_t maxAttributeValueBytes = 4096;

// The parameter tree that `source` describes, in the form the store keeps:
// root "QUENmire" (whatever the source's tag was: state documents and
// presets are accepted case-insensitively, slots hold whatever a blob gave
// them) with the source's root attributes, and exactly one "PARAM" child per
// parameter, in the order of the store's own tree, holding "id" and "value"
// only. Of the root
// attributes it keeps what is described above.
//
// A parameter takes the value of the first "PARAM" child that names it;
// one without such a child, or whose value is not a finite number, takes
// its default, and a value outside the parameter's range is clamped to it.
// Nothing else of the source is kept: children of other types (the store
// would otherwise take any child with a matching "id" as the parameter's),
// "PARAM" children that name no parameter and further attributes of
// "PARAM" children would be carried into every later save.
juce::ValueTree cleanStoreTree (const juce::AudioProcessorValueTreeState& store, const juce::ValueTree& source);

// What of a state or preset document element can matter to the store: its
// attributes (as bounded above), and the "id" and "value" of its "PARAM"
// children. The rest of a document, however
// large, never becomes part of a tree.
juce::ValueTree storeTreeFromXml (const juce::XmlElement& element);

// Makes the cleaned form of `tree` the parameter store's live tree. Every
// changed parameter is notified to the host.
void adoptStoreTree (juce::AudioProcessorValueTreeState& store, const juce::ValueTree& tree);

// Sets every parameter to its default value, notifying the host.
void resetParametersToDefaults (juce::AudioProcessorValueTreeState& store);

// Sets one parameter from a value in real units, clamped to its range and
// notified to the host. Unknown identifiers and values that are not finite
// numbers are ignored.
void setParameterValue (juce::AudioProcessorValueTreeState& store, const juce::String& id, double value);
} // namespace ostra
