#pragma once

#include "CommandLine.h"
#include "RenderSummary.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace ostra::render
{
// What is printed for one rendered file: "IN -> OUT", a line describing the
// render (rate, channels, length, latency, block, sample format) and the
// summary's figures.
juce::String formatFileReport (const juce::File& input, const juce::File& output, const juce::AudioFormatReader& reader,
                               int latency, const Options& options, const RenderSummary& summary);
} // namespace ostra::render
