#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostra
{
// Builds the flat layout of the plug-in's 34 parameters in host order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace ostra
