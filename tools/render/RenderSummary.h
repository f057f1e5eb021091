#pragma once

#include "Processor/Meters.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ostra::render
{
// Collects what the end-of-render report shows: the peak of the written
// output, and from the processor's published meters the highest true-peak
// reading, the largest clip gain reduction and the loudness after the last
// block.
class RenderSummary
{
public:
    void afterBlock (const ostra::PublishedMeters& meters) noexcept;
    void addOutput (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    float getOutputPeak() const noexcept { return outputPeak; } // linear
    float getTruePeakDecibels() const noexcept { return truePeakDecibels; }
    float getLargestClipReduction() const noexcept { return largestClipReduction; }
    float getIntegratedLoudness() const noexcept { return integratedLoudness; }
    float getShortTermLoudness() const noexcept { return shortTermLoudness; }

    // The report, one "name  value unit" line per figure.
    juce::String format() const;

private:
    float outputPeak = 0.0f;
    float truePeakDecibels = -100.0f;
    float largestClipReduction = 0.0f;
    float integratedLoudness = -200.0f;
    float shortTermLoudness = -200.0f;
};
} // namespace ostra::render
