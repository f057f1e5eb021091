#pragma once

#include "Processor/Meters.h"

#include <juce_audio_processors/juce_audio_processors.h>

class QuenmireAudioProcessor;

namespace ostra
{
// The "getMeters" answer: the latest published meter values, in a fixed key
// order, plus clipDb (the larger clip reduction). Reading consumes nothing.
juce::var meterObject (const PublishedMeters& meters);

// The "getAllParams" answer: every parameter in host order, in real units:
// switches as booleans, the choice as its index, floats as reals.
juce::var allParamsObject (const juce::AudioProcessor& processor);

// The "getViewState" answer: the session's view settings, the design size,
// the prepared sample rate, the version, the A/B slot and the update check.
juce::var viewStateObject (const QuenmireAudioProcessor& processor);
} // namespace ostra
