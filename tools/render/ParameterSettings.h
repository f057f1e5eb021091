#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace ostra::render
{
// Reads `text` as a value of `parameter` in its own units: a number within
// the range for floats, the index or the item text for a choice, on/off,
// true/false, yes/no or 1/0 for a switch. On failure `error` says why.
std::optional<float> parseParameterValue (juce::RangedAudioParameter& parameter, const juce::String& text,
                                          juce::String& error);

// Sets every parameter the way a host would. Stops at the first setting
// that names no parameter or whose value does not fit; returns its error
// line, or an empty string when all were applied.
juce::String applySettings (juce::AudioProcessorValueTreeState& store, const std::vector<ParameterSetting>& settings);
} // namespace ostra::render
