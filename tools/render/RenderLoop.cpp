#include "RenderLoop.h"

#include "ParameterSettings.h"

#include "Processor/PluginProcessor.h"

namespace ostra::render
{
bool configureProcessor (QuenmireAudioProcessor& processor, const Options& options, juce::String& error)
{
    if (options.preset)
    {
        const auto name = juce::String::fromUTF8 (options.preset->c_str());
        if (! processor.getSession().getPresetManager().load (name))
        {
            error = "no factory or user preset named '" + name + "' (user presets live in "
                + processor.getSession().getPresetManager().getPresetFolder().getFullPathName() + ")";
            return false;
        }
    }
    error = applySettings (processor.getParameterStore(), options.settings);
    return error.isEmpty();
}

bool prepareProcessor (QuenmireAudioProcessor& processor, double sampleRate, int numChannels, int blockSize,
                       juce::String& error)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
    {
        error = "the processor refuses " + set.getDescription() + " in and out";
        return false;
    }

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    // Preparation reports the latency; the housekeeping tick is left out on
    // purpose, as its first run also starts the online update check.
    processor.prepareToPlay (sampleRate, blockSize);
    return true;
}

bool renderFile (QuenmireAudioProcessor& processor, juce::AudioFormatReader& input, OutputFile& output, int blockSize,
                 RenderSummary& summary, const RenderCallbacks& callbacks, juce::String& error)
{
    const int numChannels = (int) input.numChannels;
    const juce::int64 length = input.lengthInSamples;
    const juce::int64 latency = std::max (0, processor.getLatencySamples());
    const juce::int64 total = length + latency;

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // `position` counts samples fed to the processor; the output sample that
    // comes back at `position` belongs at `position - latency` in OUT.
    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        if (callbacks.shouldStop && callbacks.shouldStop())
        {
            error = "interrupted";
            return false;
        }

        const int n = (int) std::min<juce::int64> (blockSize, total - position);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, 0, n);
        view.clear();

        const int fromFile = (int) juce::jlimit<juce::int64> (0, n, length - position);
        if (fromFile > 0 && ! input.read (&view, 0, fromFile, position, true, true))
        {
            error = "cannot read the input at sample " + juce::String (position);
            return false;
        }

        processor.processBlock (view, midi);
        summary.afterBlock (processor.getMeters());

        const int skip = (int) juce::jlimit<juce::int64> (0, n, latency - position);
        if (n > skip)
        {
            summary.addOutput (view, skip, n - skip);
            if (! output.write (view, skip, n - skip))
            {
                error = output.getError();
                return false;
            }
        }

        if (callbacks.progress)
            callbacks.progress ((double) (position + n) / (double) std::max<juce::int64> (total, 1));
    }
    return true;
}
} // namespace ostra::render
