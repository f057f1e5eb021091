#pragma once

// Helpers for running the built render tool on files the tests write.

#include "ReferenceTruePeak.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace render_test
{
enum class Format
{
    wav16,
    wav24,
    wavFloat,
    flac16,
    flac24
};

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                        Format format)
{
    std::unique_ptr<juce::AudioFormat> codec;
    int bits = 24;
    switch (format)
    {
        case Format::wav16:
            codec = std::make_unique<juce::WavAudioFormat>();
            bits = 16;
            break;
        case Format::wav24:
            codec = std::make_unique<juce::WavAudioFormat>();
            bits = 24;
            break;
        case Format::wavFloat:
            codec = std::make_unique<juce::WavAudioFormat>();
            bits = 32;
            break;
        case Format::flac16:
            codec = std::make_unique<juce::FlacAudioFormat>();
            bits = 16;
            break;
        case Format::flac24:
            codec = std::make_unique<juce::FlacAudioFormat>();
            bits = 24;
            break;
    }

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk()) << file.getFullPathName();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        codec->createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

inline Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return audio;
    }
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    audio.samples.clear();
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    return audio;
}

// A deterministic stand-in for music: a few partials, noise and decaying
// bursts every quarter second, scaled to the given sample peak.
inline juce::AudioBuffer<float> musicLike (int channels, int samples, double sampleRate, float peak)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (1234);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = b.getWritePointer (ch);
        for (int i = 0; i < samples; ++i)
        {
            const double t = i / sampleRate;
            const double sinceHit = std::fmod (t, 0.25);
            const double burst = std::exp (-sinceHit * 30.0)
                * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * sinceHit);
            x[i] = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * ch) * t)
                            + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 1375.0 * t)
                            + 0.1 * (random.nextFloat() * 2.0f - 1.0f) + 0.6 * burst);
        }
    }
    float largest = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        largest = std::max (largest, b.getMagnitude (ch, 0, samples));
    if (largest > 0.0f)
        b.applyGain (peak / largest);
    return b;
}

struct ToolResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuoted (const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return q + "'";
}

// Runs the tool with `arguments`, capturing standard output and error in
// files of `scratch`; `home`, when given, replaces the user's home folder,
// and `workingDirectory`, when given, is where relative paths start.
inline ToolResult runTool (const std::vector<std::string>& arguments, const juce::File& scratch,
                           const juce::File& home = {}, const juce::File& workingDirectory = {})
{
    const auto outFile = scratch.getChildFile ("stdout.txt");
    const auto errFile = scratch.getChildFile ("stderr.txt");
    std::string command;
    if (workingDirectory != juce::File())
        command.append ("cd ").append (shellQuoted (workingDirectory.getFullPathName().toStdString())).append (" && ");
    if (home != juce::File())
        command.append ("HOME=").append (shellQuoted (home.getFullPathName().toStdString())).append (" ");
    command.append (shellQuoted (QUENMIRE_RENDER_TOOL));
    for (const auto& a : arguments)
        command.append (" ").append (shellQuoted (a));
    command.append (" >").append (shellQuoted (outFile.getFullPathName().toStdString()));
    command.append (" 2>").append (shellQuoted (errFile.getFullPathName().toStdString()));

    ToolResult result;
    const int status = std::system (command.c_str());
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.out = outFile.loadFileAsString().toStdString();
    result.err = errFile.loadFileAsString().toStdString();
    return result;
}

// The figure on the summary line that starts with `name`, or NaN.
inline double summaryFigure (const std::string& summary, const std::string& name)
{
    std::istringstream lines (summary);
    for (std::string line; std::getline (lines, line);)
        if (line.rfind (name, 0) == 0)
            return std::strtod (line.c_str() + name.size(), nullptr);
    return std::nan ("");
}

inline float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, b.getMagnitude (ch, 0, b.getNumSamples()));
    return peak;
}

// The true peak of a buffer in dBTP, largest of the channels: with the
// tests' BS.1770 4x meter, or band-limited at 16x.
inline double bs1770Decibels (const juce::AudioBuffer<float>& b)
{
    double peak = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, reference::bs1770Peak (b.getReadPointer (ch), (std::size_t) b.getNumSamples()));
    return reference::decibels (peak);
}

inline double bandLimitedDecibels (const juce::AudioBuffer<float>& b)
{
    double peak = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, reference::bandLimitedPeak (b.getReadPointer (ch), (std::size_t) b.getNumSamples(), 16));
    return reference::decibels (peak);
}

// ffmpeg's BS.1770 true-peak reading of a file (its ebur128 filter, whose
// per-frame figures carry three decimals of the linear peak), in dBTP; NaN
// when ffmpeg is not installed or fails.
inline double ffmpegTruePeakDecibels (const juce::File& file, const juce::File& scratch)
{
    const std::string ffmpeg = QUENMIRE_FFMPEG;
    if (ffmpeg.empty())
        return std::nan ("");
    const auto report = scratch.getChildFile ("ebur128.txt");
    const std::string command = shellQuoted (ffmpeg) + " -nostdin -hide_banner -nostats -loglevel error -i "
        + shellQuoted (file.getFullPathName().toStdString())
        + " -af ebur128=peak=true:metadata=1,ametadata=mode=print:key=lavfi.r128.true_peak:file="
        + shellQuoted (report.getFullPathName().toStdString()) + " -f null -";
    if (std::system (command.c_str()) != 0)
        return std::nan ("");
    double peak = -1.0;
    juce::StringArray lines;
    report.readLines (lines);
    for (const auto& line : lines)
        if (line.startsWith ("lavfi.r128.true_peak="))
            peak = std::max (peak, line.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
    return peak > 0.0 ? 20.0 * std::log10 (peak) : std::nan ("");
}

inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}
// Every file and folder under `root`, hidden ones included, as sorted paths
// relative to it.
inline juce::StringArray listing (const juce::File& root)
{
    juce::StringArray names;
    for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true))
        names.add (f.getRelativePathFrom (root));
    names.sort (false);
    return names;
}

// The same, as one line for readable failure messages.
inline std::string listingText (const juce::File& root)
{
    return listing (root).joinIntoString (" ").toStdString();
}

// A fresh folder for each test's files, and the tool run with its output
// captured and its home folder (where user presets live) in the test's own.
class RenderTool : public testing::Test
{
protected:
    juce::File folder;  // inputs and outputs
    juce::File scratch; // the tool's captured standard output and error
    juce::File home;    // the tool's home folder, where user presets live

    void SetUp() override
    {
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("quenmire-render-test", "");
        folder = root.getChildFile ("files");
        scratch = root.getChildFile ("scratch");
        home = root.getChildFile ("home");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (scratch.createDirectory());
        ASSERT_TRUE (home.createDirectory());
    }

    ToolResult run (const std::vector<std::string>& arguments) const { return runTool (arguments, scratch, home); }

    void TearDown() override { folder.getParentDirectory().deleteRecursively(); }

    std::string path (const char* name) const { return folder.getChildFile (name).getFullPathName().toStdString(); }

    juce::StringArray folderListing() const { return listing (folder); }
};
} // namespace render_test
