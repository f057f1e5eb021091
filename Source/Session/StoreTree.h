#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostra
{
// The root type of the parameter store's tree, of the state document, of
// preset files and of stored A/B slots.
inline const juce::Identifier storeTreeType { "QUENmire" };

// Makes `tree` the parameter store's live tree. The root always ends up as
// "QUENmire" whatever the source's tag was (state documents and presets are
// accepted case-insensitively, slots hold whatever a blob gave them), a
// parameter that has no "PARAM" child takes its default rather than keeping
// its previous value, and so does one whose value is not a finite number.
// Every changed parameter is notified to the host.
void adoptStoreTree (juce::AudioProcessorValueTreeState& store, const juce::ValueTree& tree);

// Sets every parameter to its default value, notifying the host.
void resetParametersToDefaults (juce::AudioProcessorValueTreeState& store);

// Sets one parameter from a value in real units, clamped to its range and
// notified to the host. Unknown identifiers are ignored.
void setParameterValue (juce::AudioProcessorValueTreeState& store, const juce::String& id, float value);
} // namespace ostra
