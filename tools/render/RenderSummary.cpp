#include "RenderSummary.h"

#include <cmath>

namespace ostra::render
{
namespace
{
// The meters publish -200 LUFS while the loudness is undefined (too little
// audio, or all of it below the gate).
juce::String loudnessText (float lufs)
{
    if (! std::isfinite (lufs) || lufs <= -200.0f)
        return "n/a";
    return juce::String (lufs, 1) + " LUFS";
}

juce::String decibelText (float linearPeak, const char* unit)
{
    if (! (linearPeak > 0.0f))
        return juce::String ("-inf ") + unit;
    return juce::String (20.0f * std::log10 (linearPeak), 2) + " " + unit;
}

juce::String line (const char* name, const juce::String& value)
{
    return juce::String (name).paddedRight (' ', 28) + value + "\n";
}
} // namespace

void RenderSummary::afterBlock (const ostra::PublishedMeters& meters) noexcept
{
    truePeakDecibels = std::max (truePeakDecibels, meters.truePeak.load());
    largestClipReduction = std::max ({ largestClipReduction, meters.clipL.load(), meters.clipR.load() });
    integratedLoudness = meters.lufsI.load();
    shortTermLoudness = meters.lufsS.load();
}

void RenderSummary::addOutput (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        outputPeak = std::max (outputPeak, buffer.getMagnitude (ch, startSample, numSamples));
}

juce::String RenderSummary::format() const
{
    const auto truePeakText = truePeakDecibels <= -100.0f ? juce::String ("-inf dBTP")
                                                          : juce::String (truePeakDecibels, 2) + " dBTP";
    return line ("output peak", decibelText (outputPeak, "dBFS")) + line ("true peak (meter)", truePeakText)
        + line ("largest clip reduction", juce::String (largestClipReduction, 2) + " dB")
        + line ("integrated loudness", loudnessText (integratedLoudness))
        + line ("short-term loudness (end)", loudnessText (shortTermLoudness));
}
} // namespace ostra::render
