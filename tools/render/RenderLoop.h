#pragma once

#include "AudioFiles.h"
#include "CommandLine.h"
#include "RenderSummary.h"

#include <functional>

class QuenmireAudioProcessor;

namespace ostra::render
{
// Loads the preset of the command line, when there is one, and then applies
// every --set on top of it. Message thread: the preset library reads the
// user's preset folder. On failure `error` says why.
bool configureProcessor (QuenmireAudioProcessor& processor, const Options& options, juce::String& error);

// Gives the processor the file's layout (mono or stereo in and out), rate and
// block size the way a host would before playback.
bool prepareProcessor (QuenmireAudioProcessor& processor, double sampleRate, int numChannels, int blockSize,
                       juce::String& error);

struct RenderCallbacks
{
    std::function<void (double fraction)> progress;
    std::function<bool()> shouldStop;
};

// Runs the whole input through the prepared processor in blocks of
// `blockSize` and writes the output aligned with the input: the processor
// is fed its latency in silence after the input and the first latency
// samples it returns are dropped. The summary sees every block's meters and
// every written sample.
bool renderFile (QuenmireAudioProcessor& processor, juce::AudioFormatReader& input, OutputFile& output, int blockSize,
                 RenderSummary& summary, const RenderCallbacks& callbacks, juce::String& error);
} // namespace ostra::render
