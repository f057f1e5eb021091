#pragma once

#include "Meters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostra
{
// The "getMeters" answer: the latest published meter values, in a fixed key
// order, plus clipDb (the larger clip reduction). Reading consumes nothing.
juce::var meterObject (const PublishedMeters& meters);

// The "getAllParams" answer: every parameter in host order, in real units:
// switches as booleans, the choice as its index, floats as reals.
juce::var allParamsObject (const juce::AudioProcessor& processor);
} // namespace ostra
