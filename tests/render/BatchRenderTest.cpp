// The built render tool with several inputs and an output folder: what it
// writes and prints, compared with what it does for one file at a time.

#include "RenderToolSupport.h"

#include <algorithm>

namespace
{
using namespace render_test;

// Adds helpers to RenderTool, whose folder, scratch and home fields every test here uses.
class BatchRender : public RenderTool
{
protected:
    // Creates a subfolder of the test's folder. A failure is recorded without stopping the test,
    // and the File is returned either way.
    juce::File makeFolder (const char* name) const
    {
        const auto made = folder.getChildFile (name);
        EXPECT_TRUE (made.createDirectory());
        return made;
    }

    // The cases below pass relative paths such as "in.wav" and rely on the test's folder being
    // where the tool runs.
    ToolResult runInFolder (const std::vector<std::string>& arguments) const
    {
        return runTool (arguments, scratch, home, folder);
    }
};

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again: replacing "/r" with "/r/x" in "/r/a" gives "/r/x/a" and stops.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);
    return text;
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// False when either read fails or the first file is empty, so two missing or empty files never
// count as equal.
bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x.getSize() > 0 && x == y;
}

// Counts newline characters: a single message ending in '\n' counts 1, one without it counts 0.
std::size_t countLines (const std::string& text)
{
    return (std::size_t) std::count (text.begin(), text.end(), '\n');
}

// Each good file comes out byte for byte as the one-file form writes it and
// its summary reads the same; the bad one gets one line that names it, leaves
// nothing behind and does not stop the others; the exit code reports it.
TEST_F (BatchRender, GoodFilesMatchTheOneFileFormAndABadOneIsNamed)
{
    writeAudio (folder.getChildFile ("first.wav"), musicLike (2, 3 * 48000 + 11, 48000.0, 0.9f), 48000.0,
                Format::wavFloat);
    // The inputs differ in rate, channel count and format. three.wav is refused for its 3
    // channels, and taken.wav is valid audio whose output name is later taken by a folder.
    writeAudio (folder.getChildFile ("second.flac"), musicLike (1, 2 * 44100, 44100.0, 0.7f), 44100.0, Format::flac24);
    writeAudio (folder.getChildFile ("three.wav"), musicLike (3, 4800, 48000.0, 0.5f), 48000.0, Format::wav24);
    writeAudio (folder.getChildFile ("taken.wav"), musicLike (2, 4800, 48000.0, 0.5f), 48000.0, Format::wav24);
    // Named .wav but holding text, so only its content can reveal it.
    ASSERT_TRUE (folder.getChildFile ("notes.wav").replaceWithText ("not audio at all\n"));

    // The same settings go to the reference runs and the batch runs, so their outputs can be
    // compared byte for byte.
    const std::vector<std::string> settings { "--set", "clipDrive=8", "--set", "charMorph=40", "--float" };

    // The one-file form, one file at a time.
    const auto reference = makeFolder ("reference");
    std::string referenceReports;
    // second.flac becomes second.wav: outputs are always WAV and named after the input.
    for (const auto& [in, out] : { std::pair ("first.wav", "first.wav"), std::pair ("second.flac", "second.wav") })
    {
        auto args = std::vector<std::string> { path (in), pathOf (reference.getChildFile (out)) };
        args.insert (args.end(), settings.begin(), settings.end());
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // The two summaries are joined with a newline in input order, which is what the batch's
        // standard output must equal once the folder path is swapped.
        referenceReports += (referenceReports.empty() ? "" : "\n") + result.out;
    }

    struct Case
    {
        const char* name;
        const char* badInput;
        bool outputIsAFolder; // the bad input's output name is taken by a folder
        const char* mentions;
    };
    const Case cases[] = {
        { "not audio", "notes.wav", false, "not a WAV" },
        { "missing", "missing.wav", false, "no such file" },
        { "three channels", "three.wav", false, "3 channels" },
        { "output is a folder", "taken.wav", true, "it is a folder" },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh output folder, so one case's files cannot show up in another's
        // listing.
        const auto out = makeFolder (("out-" + std::to_string (index++)).c_str());

        // Earlier renders: the good file's is replaced, the bad one's kept.
        ASSERT_TRUE (out.getChildFile ("first.wav").replaceWithText ("an earlier render"));
        // The output name the batch would use: the input's name without extension plus ".wav", so
        // "missing.wav" becomes out/missing.wav.
        const auto badOutput = out.getChildFile (juce::File (path (c.badInput)).getFileNameWithoutExtension() + ".wav");
        ASSERT_TRUE (c.outputIsAFolder ? badOutput.createDirectory().wasOk()
                                       : badOutput.replaceWithText ("an earlier render"));

        // The bad input sits between the two good ones, so second.flac being written shows the
        // batch goes on after a failure.
        auto args = std::vector<std::string> { path ("first.wav"), path (c.badInput), path ("second.flac"), "--out-dir",
                                               pathOf (out) };
        args.insert (args.end(), settings.begin(), settings.end());
        const auto result = run (args);

        // 1 marks a failure of some files; a command line that is refused exits with 2 (see the
        // last test).
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_EQ (countLines (result.err), 1u) << result.err;
        // rfind from position 0 only tests whether the message starts with the tool's prefix.
        EXPECT_EQ (result.err.rfind ("quenmire-render: ", 0), 0u) << result.err;
        EXPECT_NE (result.err.find (path (c.badInput)), std::string::npos) << result.err;
        EXPECT_NE (result.err.find (c.mentions), std::string::npos) << result.err;

        // Sorted into the alphabetical order the listing is compared in; the bad output is
        // expected because the earlier file or folder stays.
        juce::StringArray expected { "first.wav", "second.wav", badOutput.getFileName() };
        expected.sort (false);
        EXPECT_EQ (listingText (out), expected.joinIntoString (" ").toStdString());
        if (c.outputIsAFolder)
            EXPECT_TRUE (badOutput.isDirectory());
        else
            EXPECT_EQ (badOutput.loadFileAsString(), "an earlier render");

        EXPECT_TRUE (sameBytes (out.getChildFile ("first.wav"), reference.getChildFile ("first.wav")));
        EXPECT_TRUE (sameBytes (out.getChildFile ("second.wav"), reference.getChildFile ("second.wav")));
        // The bad file adds nothing to standard output; the good files' summaries equal the
        // reference ones except for their folder path.
        EXPECT_EQ (result.out, replaced (referenceReports, pathOf (reference), pathOf (out)));
    }
}

// Files rendered at once or one after another come out the same, and the
// summaries follow the order of the inputs even when a later, shorter file
// finishes first. Standard error is a file here, so there is no progress.
TEST_F (BatchRender, OneOrTwoJobsWriteTheSameFilesAndReportInInputOrder)
{
    // long.wav is first and, at 6 seconds, the longest, so with two jobs a later file finishes
    // before it.
    const char* names[] = { "long.wav", "a.wav", "b.wav", "c.flac" };
    writeAudio (folder.getChildFile (names[0]), musicLike (2, 6 * 48000, 48000.0, 1.0f), 48000.0, Format::wavFloat);
    writeAudio (folder.getChildFile (names[1]), musicLike (2, 48000, 48000.0, 0.6f), 48000.0, Format::wavFloat);
    writeAudio (folder.getChildFile (names[2]), musicLike (1, 44100, 44100.0, 0.9f), 44100.0, Format::wav16);
    writeAudio (folder.getChildFile (names[3]), musicLike (2, 30000, 96000.0, 0.8f), 96000.0, Format::flac24);

    auto render = [&] (const char* jobs, const juce::File& out) {
        auto args = std::vector<std::string> (std::begin (names), std::end (names));
        args.insert (args.end(),
                     { "-o", pathOf (out), "--jobs", jobs, "--set", "chaosOn=on", "--set", "chaosAmount=70", "--set",
                       "clipDrive=9", "--set", "oversampling=8x" });
        const auto result = runInFolder (args);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        // Standard error is a file here, so no progress line is drawn and any text would be an
        // error.
        EXPECT_EQ (result.err, "");
        return result.out;
    };

    const auto one = makeFolder ("one");
    const auto two = makeFolder ("two");
    const auto reportsOne = render ("1", one);
    const auto reportsTwo = render ("2", two);

    // c.flac comes out as c.wav; the names are in alphabetical order, as in the listing.
    const juce::StringArray written { "a.wav", "b.wav", "c.wav", "long.wav" };
    EXPECT_EQ (listingText (one), written.joinIntoString (" ").toStdString());
    EXPECT_EQ (listingText (two), written.joinIntoString (" ").toStdString());
    for (const auto& name : written)
        EXPECT_TRUE (sameBytes (one.getChildFile (name), two.getChildFile (name))) << name;

    EXPECT_EQ (reportsTwo, replaced (reportsOne, pathOf (one), pathOf (two)));
    // Each input's summary must start no earlier than the previous input's, so the summaries
    // follow the order of the inputs.
    std::size_t previous = 0;
    for (const auto* name : names)
    {
        // Summaries name each input by its full path, even though it was given as a relative one.
        const auto at = reportsTwo.find (pathOf (folder.getChildFile (name)) + " -> ");
        ASSERT_NE (at, std::string::npos) << name << "\n" << reportsTwo;
        EXPECT_GE (at, previous) << name;
        previous = at;
    }
}

// A command line the batch cannot start with: exit code 2, one line, and
// nothing written anywhere.
TEST_F (BatchRender, RefusesTheCommandLineWithOneLineAndExitTwo)
{
    writeAudio (folder.getChildFile ("in.wav"), musicLike (2, 4800, 48000.0, 0.5f), 48000.0, Format::wav24);
    // in.wav and elsewhere/in.flac share the base name, so both would be written to in.wav.
    writeAudio (makeFolder ("elsewhere").getChildFile ("in.flac"), musicLike (2, 4800, 48000.0, 0.5f), 48000.0,
                Format::flac16);
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("a file, not a folder"));
    // The folder exists, so a case that expects an error cannot fail only because "out" is
    // missing.
    makeFolder ("out");

    struct Case
    {
        std::vector<std::string> arguments; // run in the test's folder
        const char* mentions;
    };
    // "." is the folder holding in.wav, so its output would replace its own input; several inputs,
    // or --jobs, without an output folder are refused, whether it is spelled -o or --out-dir.
    const Case cases[] = {
        { { "in.wav", "-o", "notes.txt" }, "is a file" },
        { { "-o", "out" }, "input" },
        { { "--out-dir", "out", "--set", "clipDrive=6" }, "input" },
        { { "in.wav", "-o", "no-such-folder" }, "does not exist" },
        { { "in.wav", "-o" }, "-o needs an output folder" },
        { { "in.wav", "elsewhere/in.flac", "-o", "out" }, "both be written" },
        { { "in.wav", "-o", "." }, "its own output" },
        { { "in.wav", "-o", "out", "--jobs", "0" }, "--jobs" },
        { { "in.wav", "-o", "out", "--jobs", "two" }, "--jobs" },
        { { "in.wav", "out.wav", "--jobs", "2" }, "--out-dir" },
        { { "in.wav", "elsewhere/in.flac", "out.wav" }, "--out-dir" },
        { { "in.wav", "-o", "out", "--set", "clipDrive=99" }, "clipDrive" },
        { { "in.wav", "-o", "out", "--preset", "No Such Preset" }, "No Such Preset" },
    };

    // Taken once before all cases, so a file or folder left behind by any refused run shows up as
    // a difference.
    const auto before = folderListing();
    for (const auto& c : cases)
    {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += a + " ";
        SCOPED_TRACE (joined);

        const auto result = runInFolder (c.arguments);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_EQ (result.out, "");
        EXPECT_EQ (countLines (result.err), 1u) << result.err;
        EXPECT_EQ (result.err.rfind ("quenmire-render: ", 0), 0u) << result.err;
        EXPECT_NE (result.err.find (c.mentions), std::string::npos) << result.err;
        EXPECT_EQ (folderListing(), before);
    }
}
} // namespace
