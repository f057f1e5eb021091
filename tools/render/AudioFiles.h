#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace ostra::render
{
// Opens IN with every format the framework reads. Refuses files it cannot
// read and channel counts other than mono and stereo; `error` says why.
std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const juce::File& file,
                                                    juce::String& error);

// Checks OUT before any work is done: a ".wav" name in an existing folder,
// and not a folder itself.
juce::String checkOutputPath (const juce::File& file);

// A WAV file written next to its target under a temporary hidden name and
// moved into place by commit(). Until then the target is untouched, and the
// temporary file is deleted when this object goes away without a commit.
class OutputFile
{
public:
    OutputFile (const juce::File& target, double sampleRate, int numChannels, bool floatSamples);

    bool isOpen() const noexcept { return writer != nullptr; }
    const juce::String& getError() const noexcept { return error; }

    bool write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Finishes the file and moves it over the target.
    bool commit();

private:
    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::String error;
};
} // namespace ostra::render
