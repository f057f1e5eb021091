// quenmire-render: runs audio files through the plug-in's processor offline.

#include "AudioFiles.h"
#include "BatchRender.h"
#include "CommandLine.h"
#include "Errors.h"
#include "FileReport.h"
#include "ProgressBar.h"
#include "RenderLoop.h"
#include "RenderSummary.h"

#include "Processor/PluginProcessor.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace
{
using namespace ostra::render;

// Set by the signal handler, read by every thread that renders.
std::atomic<bool> interruptRequested { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void onInterrupt (int)
{
    interruptRequested.store (true);
}

bool interrupted()
{
    return interruptRequested.load();
}

int fail (const juce::String& message, int code)
{
    printError (message);
    return code;
}

int run (const Options& options)
{
    const auto inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (
        juce::String::fromUTF8 (options.input.c_str()));
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (
        juce::String::fromUTF8 (options.output.c_str()));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::String error;
    auto reader = openInput (formats, inputFile, error);
    if (reader == nullptr)
        return fail (error, exitFailed);
    if (auto outputError = checkOutputPath (outputFile); outputError.isNotEmpty())
        return fail (outputError, exitFailed);

    QuenmireAudioProcessor processor;
    if (! configureProcessor (processor, options, error))
        return fail (error, exitUsage);

    if (! prepareProcessor (processor, reader->sampleRate, (int) reader->numChannels, options.blockSize, error))
        return fail (error, exitFailed);

    OutputFile output (outputFile, reader->sampleRate, (int) reader->numChannels, options.floatOutput);
    if (! output.isOpen())
        return fail (output.getError(), exitFailed);

    const bool longFile = (double) reader->lengthInSamples > progressThresholdSeconds * reader->sampleRate;
    ProgressBar progress (options.showProgress && longFile);
    RenderCallbacks callbacks;
    callbacks.progress = [&progress] (double fraction) { progress.update (fraction); };
    callbacks.shouldStop = interrupted;

    RenderSummary summary;
    const bool rendered = renderFile (processor, *reader, output, options.blockSize, summary, callbacks, error);
    progress.finish();
    if (! rendered)
        return fail (error, interrupted() ? exitInterrupted : exitFailed);
    if (! output.commit())
        return fail (output.getError(), exitFailed);

    std::cout << formatFileReport (inputFile, outputFile, *reader, processor.getLatencySamples(), options, summary)
              << std::flush;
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

    // The processor runs timers, which need the framework's message system;
    // this thread is its message thread. No message loop ever runs, so the
    // timers never fire.
    juce::ScopedJuceInitialiser_GUI framework;
    if (parsed.options.isBatch())
        return renderBatch (parsed.options, interrupted);
    return run (parsed.options);
}
