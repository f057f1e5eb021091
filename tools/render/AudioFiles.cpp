#include "AudioFiles.h"

namespace ostra::render
{
namespace
{
juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const juce::File& file,
                                                    juce::String& error)
{
    if (file.isDirectory())
    {
        error = "cannot read " + quoted (file) + ": it is a folder";
        return nullptr;
    }
    if (! file.existsAsFile())
    {
        error = "cannot read " + quoted (file) + ": no such file";
        return nullptr;
    }
    if (! file.hasReadAccess())
    {
        error = "cannot read " + quoted (file) + ": permission denied";
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + quoted (file) + ": not a WAV, AIFF, FLAC or Ogg Vorbis file";
        return nullptr;
    }
    if (reader->numChannels != 1 && reader->numChannels != 2)
    {
        error = quoted (file) + " has " + juce::String (reader->numChannels)
            + " channels: only mono and stereo files can be processed";
        return nullptr;
    }
    if (! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
    {
        error = "cannot read " + quoted (file) + ": no valid sample rate or length in its header";
        return nullptr;
    }
    return reader;
}

juce::String checkOutputPath (const juce::File& file)
{
    if (! file.hasFileExtension (".wav;.wave"))
        return "cannot write " + quoted (file) + ": the output is a WAV file and its name must end in .wav";
    if (file.isDirectory())
        return "cannot write " + quoted (file) + ": it is a folder";
    if (! file.getParentDirectory().isDirectory())
        return "cannot write " + quoted (file) + ": the folder " + quoted (file.getParentDirectory())
            + " does not exist";
    return {};
}

OutputFile::OutputFile (const juce::File& targetFile, double sampleRate, int numChannels, bool floatSamples)
    : target (targetFile), temporary (targetFile, juce::TemporaryFile::useHiddenFile)
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (stream->failedToOpen())
    {
        error = "cannot write " + quoted (target) + ": " + stream->getStatus().getErrorMessage();
        return;
    }

    juce::WavAudioFormat wav;
    const auto bits = floatSamples ? 32 : 24;
    std::unique_ptr<juce::OutputStream> output (std::move (stream));
    writer.reset (wav.createWriterFor (output.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write " + quoted (target) + ": WAV does not support " + juce::String (sampleRate) + " Hz with "
            + juce::String (numChannels) + " channels";
        return;
    }
    output.release(); // the writer owns the stream now
}

bool OutputFile::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (writer == nullptr)
        return false;
    if (! writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples))
    {
        error = "cannot write " + quoted (target) + ": writing failed (disk full?)";
        return false;
    }
    return true;
}

bool OutputFile::commit()
{
    if (writer == nullptr)
        return false;

    const bool flushed = writer->flush();
    writer.reset(); // finishes the header and closes the file
    if (! flushed)
    {
        error = "cannot write " + quoted (target) + ": writing failed (disk full?)";
        return false;
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + quoted (target) + ": could not move the finished file into place";
        return false;
    }
    return true;
}
} // namespace ostra::render
