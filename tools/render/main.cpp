// quenmire-render: runs an audio file through the plug-in's processor offline.

#include "AudioFiles.h"
#include "CommandLine.h"
#include "ParameterSettings.h"
#include "ProgressBar.h"
#include "RenderLoop.h"
#include "RenderSummary.h"

#include "Processor/PluginProcessor.h"

#include <csignal>
#include <cstdio>
#include <iostream>

namespace
{
using namespace ostra::render;

constexpr int exitUsage = 2;
constexpr int exitFailed = 1;
constexpr int exitInterrupted = 130;

// Files shorter than this finish before a progress bar would be of use.
constexpr double progressThresholdSeconds = 5.0;

volatile std::sig_atomic_t interruptRequested = 0;

void onInterrupt (int)
{
    interruptRequested = 1;
}

int fail (const juce::String& message, int code)
{
    std::cerr << "quenmire-render: " << message << std::endl;
    return code;
}

juce::String describe (const juce::AudioFormatReader& reader, int latency, const Options& options)
{
    return juce::String (reader.sampleRate, 0) + " Hz, " + (reader.numChannels == 1 ? "mono" : "stereo") + ", "
           + juce::String ((double) reader.lengthInSamples / reader.sampleRate, 2) + " s, latency "
           + juce::String (latency) + " samples, block " + juce::String (options.blockSize) + ", "
           + (options.floatOutput ? "32-bit float" : "24-bit");
}

int run (const Options& options)
{
    const auto inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.input.c_str()));
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (options.output.c_str()));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::String error;
    auto reader = openInput (formats, inputFile, error);
    if (reader == nullptr)
        return fail (error, exitFailed);
    if (auto outputError = checkOutputPath (outputFile); outputError.isNotEmpty())
        return fail (outputError, exitFailed);

    QuenmireAudioProcessor processor;
    if (options.preset)
    {
        const auto name = juce::String::fromUTF8 (options.preset->c_str());
        if (! processor.getSession().getPresetManager().load (name))
            return fail ("no factory or user preset named '" + name + "' (user presets live in "
                             + processor.getSession().getPresetManager().getPresetFolder().getFullPathName() + ")",
                         exitUsage);
    }
    if (auto settingsError = applySettings (processor.getParameterStore(), options.settings); settingsError.isNotEmpty())
        return fail (settingsError, exitUsage);

    if (! prepareProcessor (processor, reader->sampleRate, (int) reader->numChannels, options.blockSize, error))
        return fail (error, exitFailed);

    OutputFile output (outputFile, reader->sampleRate, (int) reader->numChannels, options.floatOutput);
    if (! output.isOpen())
        return fail (output.getError(), exitFailed);

    const bool longFile = (double) reader->lengthInSamples > progressThresholdSeconds * reader->sampleRate;
    ProgressBar progress (options.showProgress && longFile);
    RenderCallbacks callbacks;
    callbacks.progress = [&progress] (double fraction) { progress.update (fraction); };
    callbacks.shouldStop = [] { return interruptRequested != 0; };

    RenderSummary summary;
    const bool rendered = renderFile (processor, *reader, output, options.blockSize, summary, callbacks, error);
    progress.finish();
    if (! rendered)
        return fail (error, interruptRequested != 0 ? exitInterrupted : exitFailed);
    if (! output.commit())
        return fail (output.getError(), exitFailed);

    std::cout << inputFile.getFullPathName() << " -> " << outputFile.getFullPathName() << "\n"
              << describe (*reader, processor.getLatencySamples(), options) << "\n"
              << summary.format() << std::flush;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto parsed = parseCommandLine (std::vector<std::string> (argv + 1, argv + argc));
    if (! parsed.ok())
        return fail (juce::String::fromUTF8 (parsed.error.c_str()), exitUsage);
    if (parsed.options.showHelp)
    {
        std::cout << usageText();
        return 0;
    }

    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    // The processor runs a timer, which needs the framework's message system.
    juce::ScopedJuceInitialiser_GUI framework;
    return run (parsed.options);
}
