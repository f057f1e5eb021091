#include "FileReport.h"

namespace ostra::render
{
juce::String formatFileReport (const juce::File& input, const juce::File& output, const juce::AudioFormatReader& reader,
                               int latency, const Options& options, const RenderSummary& summary)
{
    return input.getFullPathName() + " -> " + output.getFullPathName() + "\n" + juce::String (reader.sampleRate, 0)
        + " Hz, " + (reader.numChannels == 1 ? "mono" : "stereo") + ", "
        + juce::String ((double) reader.lengthInSamples / reader.sampleRate, 2) + " s, latency "
        + juce::String (latency) + " samples, block " + juce::String (options.blockSize) + ", "
        + (options.floatOutput ? "32-bit float" : "24-bit") + "\n" + summary.format();
}
} // namespace ostra::render
