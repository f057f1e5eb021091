// The built render tool, end to end, on files written here.

#include "RenderToolSupport.h"

#include "ParameterSettings.h"
#include "Processor/PluginProcessor.h"
#include "TestMaterial.h"

#include <cstdio>

namespace
{
using namespace render_test;

// With the clipper mixed out and automatic gain off, the chain is a pure
// delay for a signal below the ceiling; once the tool has compensated the
// latency, OUT must equal IN sample for sample.
TEST_F (RenderTool, OutputLinesUpWithInputWhenTheClipperIsMixedOut)
{
    struct Case
    {
        const char* name;
        int channels;
        double sampleRate;
        int samples;
        Format input;
        bool floatOutput;
        const char* oversampling;
        const char* block;
    };
    const Case cases[] = {
        { "stereo-48k-wav24", 2, 48000.0, 48000 + 123, Format::wav24, false, "2", "512" },
        { "mono-44k-wav24-off", 1, 44100.0, 30000, Format::wav24, false, "0", "512" },
        { "stereo-44k-float-16x", 2, 44100.0, 20000, Format::wavFloat, true, "4", "64" },
        { "mono-96k-flac16", 1, 96000.0, 40000, Format::flac16, true, "2", "1000" },
        { "stereo-48k-flac24-2x", 2, 48000.0, 25000, Format::flac24, false, "1", "4096" },
        { "stereo-shorter-than-latency", 2, 48000.0, 100, Format::wavFloat, true, "3", "512" },
        { "mono-empty", 1, 48000.0, 0, Format::wav24, false, "2", "512" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto extension = c.input == Format::flac16 || c.input == Format::flac24 ? ".flac" : ".wav";
        const auto in = folder.getChildFile (juce::String (c.name) + extension);
        const auto out = folder.getChildFile (juce::String (c.name) + "-out.wav");
        writeAudio (in, musicLike (c.channels, c.samples, c.sampleRate, 0.5f), c.sampleRate, c.input);
        const auto input = readAudio (in);

        std::vector<std::string> args { in.getFullPathName().toStdString(),
                                        out.getFullPathName().toStdString(),
                                        "--set",
                                        "clipMix=0",
                                        "--set",
                                        "autoGain=0",
                                        "--set",
                                        std::string ("oversampling=") + c.oversampling,
                                        "--block",
                                        c.block };
        if (c.floatOutput)
            args.push_back ("--float");

        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (result.err, "") << "no progress bar for short files";

        const auto output = readAudio (out);
        EXPECT_EQ (output.sampleRate, c.sampleRate);
        EXPECT_EQ (output.bitsPerSample, c.floatOutput ? 32 : 24);
        ASSERT_EQ (output.samples.getNumChannels(), c.channels);
        ASSERT_EQ (output.samples.getNumSamples(), c.samples);

        // Float output carries the input's values exactly; 24-bit output may
        // round a value to the neighbouring step.
        const float tolerance = c.floatOutput ? 0.0f : 1.5f / 8388608.0f;
        EXPECT_LE (largestDifference (output.samples, input.samples), tolerance);
    }
}

// The processor works in pieces of its prepared block size and every stage
// but the automatic gain (which follows each block's level) runs sample by
// sample, so the block size must not change the result.
TEST_F (RenderTool, BlockSizeDoesNotChangeTheResult)
{
    const auto in = folder.getChildFile ("loud.wav");
    writeAudio (in, musicLike (2, 96000, 48000.0, 0.9f), 48000.0, Format::wavFloat);

    auto render = [&] (const char* block) {
        const auto out = folder.getChildFile (juce::String ("loud-") + block + ".wav");
        const auto result = run ({ in.getFullPathName().toStdString(), out.getFullPathName().toStdString(), "--float",
                                   "--block", block, "--set", "autoGain=off", "--set", "clipDrive=9", "--set",
                                   "chaosOn=on", "--set", "chaosAmount=70", "--set", "charMorph=40" });
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readAudio (out).samples;
    };

    const auto small = render ("64");
    const auto large = render ("4096");
    ASSERT_EQ (small.getNumSamples(), 96000);
    ASSERT_EQ (large.getNumSamples(), 96000);
    EXPECT_EQ (largestDifference (small, large), 0.0f);

    // It was clipped, and held under the -0.3 dBTP ceiling between the
    // samples too.
    EXPECT_GT (largestDifference (small, readAudio (in).samples), 0.1f);
    EXPECT_LE (bs1770Decibels (small), -0.3);
    EXPECT_LE (bandLimitedDecibels (small), -0.3 + 0.1);
}

// A file of several seconds at the default settings: progress on standard
// error, and a summary whose figures describe what was written.
TEST_F (RenderTool, SummaryDescribesTheWrittenOutput)
{
    const auto in = folder.getChildFile ("song.flac");
    const auto out = folder.getChildFile ("song-out.wav");
    const int samples = 8 * 44100 + 17;
    writeAudio (in, musicLike (2, samples, 44100.0, 1.0f), 44100.0, Format::flac24);

    const auto result = run (
        { in.getFullPathName().toStdString(), out.getFullPathName().toStdString(), "--set", "clipDrive=6" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.err.find ("100%"), std::string::npos) << result.err;
    EXPECT_EQ (result.err.find ("quenmire-render:"), std::string::npos) << result.err;

    const auto output = readAudio (out);
    ASSERT_EQ (output.samples.getNumSamples(), samples);

    const double outputPeak = summaryFigure (result.out, "output peak");
    const double truePeak = summaryFigure (result.out, "true peak (meter)");
    const double clipReduction = summaryFigure (result.out, "largest clip reduction");
    EXPECT_NEAR (outputPeak, juce::Decibels::gainToDecibels (peakOf (output.samples)), 0.01) << result.out;
    EXPECT_LE (outputPeak, -0.3 + 0.001) << result.out;
    // The true-peak line reads what was written, as a BS.1770 meter does.
    EXPECT_NEAR (truePeak, bs1770Decibels (output.samples), 0.01) << result.out;
    EXPECT_LE (truePeak, -0.3 + 0.005) << result.out;
    EXPECT_GT (clipReduction, 3.0) << result.out;
    EXPECT_NE (result.out.find ("integrated loudness"), std::string::npos) << result.out;
    EXPECT_NE (result.out.find ("short-term loudness"), std::string::npos) << result.out;
}

// The loudness lines: a steady 997 Hz sine at -23 dBFS in both channels reads
// -23 LUFS integrated and short-term; a file too short for a single 400 ms
// gating block has no loudness at all.
TEST_F (RenderTool, SummaryReportsLoudnessOrNone)
{
    auto sine = [] (int samples) {
        juce::AudioBuffer<float> b (2, samples);
        const float amplitude = juce::Decibels::decibelsToGain (-23.0f);
        for (int i = 0; i < samples; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i,
                             amplitude
                                 * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / 48000.0));
        return b;
    };
    writeAudio (folder.getChildFile ("tone.wav"), sine (10 * 48000), 48000.0, Format::wavFloat);
    writeAudio (folder.getChildFile ("blip.wav"), sine (9600), 48000.0, Format::wavFloat);

    const auto tone = run (
        { path ("tone.wav"), path ("tone-out.wav"), "--set", "clipMix=0", "--set", "autoGain=0", "--no-progress" });
    ASSERT_EQ (tone.exitCode, 0) << tone.err;
    EXPECT_NEAR (summaryFigure (tone.out, "integrated loudness"), -23.0, 0.1) << tone.out;
    EXPECT_NEAR (summaryFigure (tone.out, "short-term loudness (end)"), -23.0, 0.1) << tone.out;

    const auto blip = run ({ path ("blip.wav"), path ("blip-out.wav") });
    ASSERT_EQ (blip.exitCode, 0) << blip.err;
    EXPECT_NE (blip.out.find ("integrated loudness         n/a"), std::string::npos) << blip.out;
}

// Loud material at the default settings (4x, True Peak on, ceiling
// -0.3 dBTP, 48 kHz): what is written stays under the ceiling on a BS.1770
// meter and within 0.1 dB of it on a 16x band-limited reference, and the
// summary's true-peak line reads what the tests' BS.1770 meter reads.
//
// It also agrees within 0.1 dB with ffmpeg's BS.1770 meter where the peaks
// are made of lower frequencies. Where clipping has filled the top octave
// (the square, the noise, drums with their hats, or music pushed 6 dB
// further by the output gain) BS.1770 meters part ways: each interpolates with its own filter, and
// ffmpeg's reads high frequencies above the waveform (a 12 kHz sine of peak
// 0.5 reads 0.527, +0.46 dB; the 16x reference and the standard's own
// interpolator read 0.5). There its reading is printed, not held.
TEST_F (RenderTool, TruePeakStaysUnderTheCeilingAndTheSummaryReadsIt)
{
    constexpr double rate = 48000.0, seconds = 4.0;
    struct Case
    {
        const char* name;
        material::Stereo (*make)();
        const char* drive;
        const char* output;
        bool peaksFromLowFrequencies;
    };
    const Case cases[] = {
        { "music-like, drive +6 dB", [] { return material::musicLike (rate, seconds); }, "6", "0", true },
        { "full-scale 1 kHz square, drive +6 dB", [] { return material::square (rate, seconds, 1000.0); }, "6", "0",
          false },
        { "white noise at -6 dBFS, drive +6 dB", [] { return material::whiteNoise (rate, seconds, 0.5f); }, "6", "0",
          false },
        { "music-like, drive +6 dB, output +6 dB", [] { return material::musicLike (rate, seconds); }, "6", "6",
          false },
        { "drums, drive +6 dB, output +6 dB", [] { return material::drums (rate, seconds); }, "6", "6", false },
        { "music-like, drive 0 dB", [] { return material::musicLike (rate, seconds); }, "0", "0", true },
        { "music-like, drive +12 dB", [] { return material::musicLike (rate, seconds); }, "12", "0", true },
        { "drums, drive +6 dB", [] { return material::drums (rate, seconds); }, "6", "0", false },
    };

    const bool haveFfmpeg = ! std::string (QUENMIRE_FFMPEG).empty();
    if (! haveFfmpeg)
        std::printf ("ffmpeg is not installed (scripts/bootstrap-hosts installs it): its readings are left out\n");
    std::printf ("%-40s %9s %9s %9s %9s (dBTP)\n", "case", "BS.1770", "16x", "ffmpeg", "summary");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto m = c.make();
        juce::AudioBuffer<float> samples (2, (int) m.size());
        samples.copyFrom (0, 0, m.left.data(), (int) m.size());
        samples.copyFrom (1, 0, m.right.data(), (int) m.size());
        // 2 ms fades. The written file starts where the latency ends and
        // ends with the input: a full-scale step at either end would leave
        // out what the oversampling filters ring before or after it, and
        // the meters here, which see silence around the file, would measure
        // that cut.
        samples.applyGainRamp (0, 96, 0.0f, 1.0f);
        samples.applyGainRamp (samples.getNumSamples() - 96, 96, 1.0f, 0.0f);
        const auto in = folder.getChildFile ("case-in.wav");
        const auto out = folder.getChildFile ("case-out.wav");
        writeAudio (in, samples, rate, Format::wavFloat);

        const auto result = run ({ in.getFullPathName().toStdString(), out.getFullPathName().toStdString(), "--float",
                                   "--no-progress", "--set", std::string ("clipDrive=") + c.drive, "--set",
                                   std::string ("outGain=") + c.output });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto written = readAudio (out).samples;

        const double bs1770 = bs1770Decibels (written);
        const double band = bandLimitedDecibels (written);
        const double ffmpeg = ffmpegTruePeakDecibels (out, scratch);
        const double summary = summaryFigure (result.out, "true peak (meter)");
        std::printf ("%-40s %+9.3f %+9.3f %+9.3f %+9.2f\n", c.name, bs1770, band, ffmpeg, summary);

        EXPECT_LE (bs1770, -0.3);
        EXPECT_LE (band, -0.3 + 0.1);
        EXPECT_GT (band, -0.3 - 1.0); // limited, not silenced
        EXPECT_NEAR (summary, bs1770, 0.01);
        if (haveFfmpeg && c.peaksFromLowFrequencies)
        {
            EXPECT_NEAR (summary, ffmpeg, 0.1);
        }
    }
}

// Every refusal: a non-zero exit, exactly one line on standard error, and
// nothing new in the output folder (no OUT, no temporary file).
TEST_F (RenderTool, RefusesBadRequestsWithOneLineAndNoOutput)
{
    writeAudio (folder.getChildFile ("in.wav"), musicLike (2, 4800, 48000.0, 0.5f), 48000.0, Format::wav24);
    writeAudio (folder.getChildFile ("three.wav"), musicLike (3, 4800, 48000.0, 0.5f), 48000.0, Format::wav24);
    folder.getChildFile ("notes.wav").replaceWithText ("not audio at all\n");
    folder.getChildFile ("taken.wav").createDirectory();

    struct Case
    {
        std::vector<std::string> arguments; // IN and OUT as names inside the folder
        const char* mentions;
    };
    const Case cases[] = {
        { { "in.wav", "out.wav", "--set", "noSuchParameter=1" }, "noSuchParameter" },
        { { "in.wav", "out.wav", "--set", "clipDrive=loud" }, "clipDrive" },
        { { "in.wav", "out.wav", "--set", "clipDrive=30" }, "clipDrive" },
        { { "in.wav", "out.wav", "--set", "bypass=maybe" }, "bypass" },
        { { "in.wav", "out.wav", "--set", "oversampling=5" }, "oversampling" },
        { { "in.wav", "out.wav", "--set", "clipDrive" }, "clipDrive" },
        { { "missing.wav", "out.wav" }, "no such file" },
        { { "notes.wav", "out.wav" }, "notes.wav" },
        { { "three.wav", "out.wav" }, "3 channels" },
        { { "in.wav", "no/such/folder/out.wav" }, "does not exist" },
        { { "in.wav", "taken.wav" }, "folder" },
        { { "in.wav", "out.flac" }, ".wav" },
        { { "in.wav", "out.wav", "--block", "0" }, "--block" },
        { { "in.wav", "out.wav", "--block", "-8" }, "--block" },
        { { "in.wav", "out.wav", "--block", "abc" }, "--block" },
        { { "in.wav", "out.wav", "--block", "70000" }, "--block" },
        { { "in.wav", "out.wav", "--frobnicate" }, "--frobnicate" },
        { { "in.wav", "out.wav", "--preset", "No Such Preset" }, "No Such Preset" },
        { { "in.wav" }, "output" },
    };

    const auto before = folderListing();
    for (const auto& c : cases)
    {
        std::vector<std::string> args;
        std::string joined;
        for (std::size_t i = 0; i < c.arguments.size(); ++i)
        {
            const bool isFile = i < 2 && c.arguments[i].rfind ("--", 0) != 0;
            args.push_back (isFile ? path (c.arguments[i].c_str()) : c.arguments[i]);
            joined += c.arguments[i] + " ";
        }
        SCOPED_TRACE (joined);

        const auto result = run (args);
        EXPECT_NE (result.exitCode, 0);
        EXPECT_EQ (result.out, "");
        ASSERT_FALSE (result.err.empty());
        EXPECT_EQ (result.err.find ('\n'), result.err.size() - 1) << result.err;
        EXPECT_EQ (result.err.rfind ("quenmire-render: ", 0), 0u) << result.err;
        EXPECT_NE (result.err.find (c.mentions), std::string::npos) << result.err;
        EXPECT_EQ (folderListing(), before);
    }
}

// A failed run leaves an existing OUT as it was.
TEST_F (RenderTool, FailureKeepsAnExistingOutput)
{
    writeAudio (folder.getChildFile ("in.wav"), musicLike (1, 4800, 48000.0, 0.5f), 48000.0, Format::wav24);
    const auto out = folder.getChildFile ("out.wav");
    ASSERT_TRUE (out.replaceWithText ("an earlier render"));

    const auto result = run ({ path ("in.wav"), path ("out.wav"), "--set", "outGain=+99" });
    EXPECT_NE (result.exitCode, 0);
    EXPECT_EQ (out.loadFileAsString(), "an earlier render");

    // And a successful one replaces it.
    const auto again = run ({ path ("in.wav"), path ("out.wav") });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_EQ (readAudio (out).samples.getNumSamples(), 4800);
}
// A preset sets the parameters as the same values given with --set would,
// and --set applies on top of it. Factory presets come from the table, user
// presets from the preset folder under the user's documents.
TEST_F (RenderTool, PresetsSetTheParametersBeforeSettings)
{
    const auto in = folder.getChildFile ("mix.wav");
    writeAudio (in, musicLike (2, 24000, 48000.0, 0.9f), 48000.0, Format::wavFloat);

    // One user preset in the tool's home folder, saved by the library.
    const auto realHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto presetRoot = home.getChildFile (
        ostra::PresetManager::defaultRootFolder().getRelativePathFrom (realHome));
    {
        QuenmireAudioProcessor source;
        juce::String presetName;
        ostra::PresetManager library (source.getParameterStore(), presetName, presetRoot);
        ASSERT_TRUE (
            ostra::render::applySettings (source.getParameterStore(),
                                          { { "clipDrive", "7" }, { "charMorph", "60" }, { "oversampling", "1" } })
                .isEmpty());
        ASSERT_TRUE (library.save ("My Drums"));
    }

    auto render = [&] (const char* name, std::vector<std::string> options) {
        const auto out = folder.getChildFile (juce::String (name) + ".wav");
        std::vector<std::string> args { in.getFullPathName().toStdString(), out.getFullPathName().toStdString(),
                                        "--float" };
        args.insert (args.end(), options.begin(), options.end());
        const auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << name << ": " << result.err;
        return readAudio (out).samples;
    };

    const auto defaults = render ("defaults", {});
    const auto factory = render ("factory", { "--preset", "Streaming Safe" });
    const auto spelledOut = render ("spelled-out",
                                    { "--set", "clipDrive=1.5", "--set", "clipSoftness=30", "--set", "punchAmount=20",
                                      "--set", "clipCeiling=-1" });
    EXPECT_GT (largestDifference (factory, defaults), 0.01f);
    EXPECT_EQ (largestDifference (factory, spelledOut), 0.0f);

    const auto overridden = render ("overridden", { "--set", "clipCeiling=-6", "--preset", "Streaming Safe" });
    EXPECT_LE (bs1770Decibels (overridden), -6.0);
    EXPECT_GT (peakOf (overridden), juce::Decibels::decibelsToGain (-7.0f));

    const auto user = render ("user", { "--preset", "My Drums" });
    const auto userSpelledOut = render ("user-spelled-out",
                                        { "--set", "clipDrive=7", "--set", "charMorph=60", "--set", "oversampling=1" });
    EXPECT_GT (largestDifference (user, defaults), 0.01f);
    EXPECT_EQ (largestDifference (user, userSpelledOut), 0.0f);
}
} // namespace
