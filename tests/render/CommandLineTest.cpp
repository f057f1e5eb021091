/*
 * Tests for parseCommandLine, which turns the tool's argument words into a result holding either
 * filled-in options or a one-line error. The cases cover files and options mixed in any order,
 * both the "--name value" and "--name=value" forms, defaults when options are absent, the "--"
 * separator, single-file and batch modes, and each way an argument can be refused. Every case
 * checks the returned options or error text directly; no audio is involved.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace
{
using ostra::render::parseCommandLine;

// Converts a braced list of literals into the std::vector<std::string> that parseCommandLine
// takes, so each case can be written inline.
std::vector<std::string> words (std::initializer_list<const char*> list)
{
    return { list.begin(), list.end() };
}

TEST (RenderCommandLine, ReadsFilesAndOptionsInAnyOrder)
{
    // Options sit before, between and after the two files. "--set=bypass=on" is split at its first
    // "=" twice: once to separate the option from its value, and once more to separate the id from
    // the value. Settings keep the order they were given in.
    const auto result = parseCommandLine (
        words ({ "--set", "clipDrive=6", "in.flac", "--block=64", "out.wav", "--set=bypass=on", "--float", "--preset",
                 "Loud Master", "--no-progress" }));
    ASSERT_TRUE (result.ok()) << result.error;
    const auto& o = result.options;
    EXPECT_EQ (o.input, "in.flac");
    EXPECT_EQ (o.output, "out.wav");
    ASSERT_EQ (o.settings.size(), 2u);
    EXPECT_EQ (o.settings[0].id, "clipDrive");
    EXPECT_EQ (o.settings[0].value, "6");
    EXPECT_EQ (o.settings[1].id, "bypass");
    EXPECT_EQ (o.settings[1].value, "on");
    EXPECT_EQ (o.blockSize, 64);
    EXPECT_TRUE (o.floatOutput);
    EXPECT_FALSE (o.showProgress);
    EXPECT_EQ (o.preset, std::optional<std::string> ("Loud Master"));
}

TEST (RenderCommandLine, DefaultsAndSpecialArguments)
{
    // With only two file words, every option keeps its default.
    const auto plain = parseCommandLine (words ({ "in.wav", "out.wav" }));
    ASSERT_TRUE (plain.ok());
    EXPECT_EQ (plain.options.blockSize, 512);
    EXPECT_FALSE (plain.options.floatOutput);
    EXPECT_TRUE (plain.options.showProgress);
    EXPECT_FALSE (plain.options.preset.has_value());
    EXPECT_TRUE (plain.options.settings.empty());

    // A value may itself hold "=", and "--" ends the options.
    const auto odd = parseCommandLine (words ({ "--set", "a=b=c", "--", "-in.wav", "--float" }));
    // The id ends at the first "=", so "a=b=c" gives id "a" and value "b=c". After "--", words
    // starting with "-" are files, which is why "--float" becomes the output and floatOutput stays
    // false.
    ASSERT_TRUE (odd.ok()) << odd.error;
    EXPECT_EQ (odd.options.settings[0].value, "b=c");
    EXPECT_EQ (odd.options.input, "-in.wav");
    EXPECT_EQ (odd.options.output, "--float");
    EXPECT_FALSE (odd.options.floatOutput);

    // The block size limits themselves are accepted.
    EXPECT_EQ (parseCommandLine (words ({ "a", "b", "--block", "1" })).options.blockSize, 1);
    EXPECT_EQ (parseCommandLine (words ({ "a", "b", "--block", "65536" })).options.blockSize, 65536);

    // Help needs no files.
    const auto help = parseCommandLine (words ({ "--help" }));
    EXPECT_TRUE (help.ok());
    EXPECT_TRUE (help.options.showHelp);
}

// With an output folder every file argument is an input, in the order given.
TEST (RenderCommandLine, ReadsABatch)
{
    // Once an output folder is given, file words on both sides of the options, and any word after
    // "--", are gathered as inputs in the order they appeared.
    const auto result = parseCommandLine (
        words ({ "b.flac", "--out-dir=mastered", "a.wav", "--jobs", "3", "--float", "--", "-c.wav" }));
    ASSERT_TRUE (result.ok()) << result.error;
    const auto& o = result.options;
    EXPECT_TRUE (o.isBatch());
    EXPECT_EQ (o.outputFolder, std::optional<std::string> ("mastered"));
    EXPECT_EQ (o.inputs, (std::vector<std::string> { "b.flac", "a.wav", "-c.wav" }));
    EXPECT_EQ (o.jobs, 3);
    EXPECT_TRUE (o.floatOutput);

    const auto one = parseCommandLine (words ({ "-o", "out", "only.wav" }));
    ASSERT_TRUE (one.ok()) << one.error;
    EXPECT_EQ (one.options.inputs, (std::vector<std::string> { "only.wav" }));
    // jobs stays 0 when "--jobs" is absent.
    EXPECT_EQ (one.options.jobs, 0) << "0 stands for one job per core";

    // Two file words without an output folder mean a single render, not a batch.
    EXPECT_FALSE (parseCommandLine (words ({ "in.wav", "out.wav" })).options.isBatch());
}

TEST (RenderCommandLine, RefusesWhatItCannotRead)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* mentions;
    };
    // Each case pairs refused arguments with a piece of text the error must contain, usually the
    // offending word in single quotes. The cases cover a missing file, a missing option value,
    // values out of range or non-integer (including overflow), unknown options, a value given to a
    // flag, and batch-only options used without an output folder.
    const Case cases[] = {
        { words ({ "in.wav" }), "input and an output" },
        { words ({}), "input and an output" },
        { words ({ "a.wav", "b.wav", "c.wav" }), "'c.wav'" },
        { words ({ "a.wav", "b.wav", "--set" }), "--set" },
        { words ({ "a.wav", "b.wav", "--set", "clipDrive" }), "'clipDrive'" },
        { words ({ "a.wav", "b.wav", "--set", "=6" }), "'=6'" },
        { words ({ "a.wav", "b.wav", "--block" }), "--block" },
        { words ({ "a.wav", "b.wav", "--block", "0" }), "'0'" },
        { words ({ "a.wav", "b.wav", "--block", "-64" }), "'-64'" },
        { words ({ "a.wav", "b.wav", "--block", "65537" }), "'65537'" },
        { words ({ "a.wav", "b.wav", "--block", "64x" }), "'64x'" },
        { words ({ "a.wav", "b.wav", "--block", "1e3" }), "'1e3'" },
        { words ({ "a.wav", "b.wav", "--block", "99999999999999999999" }), "'99999999999999999999'" },
        { words ({ "a.wav", "b.wav", "--block=" }), "''" },
        { words ({ "a.wav", "b.wav", "--preset" }), "--preset" },
        { words ({ "a.wav", "b.wav", "--float=yes" }), "--float" },
        { words ({ "a.wav", "b.wav", "--frobnicate" }), "'--frobnicate'" },
        { words ({ "a.wav", "b.wav", "c.wav" }), "--out-dir" },
        { words ({ "a.wav", "b.wav", "--jobs", "2" }), "--out-dir" },
        { words ({ "-o", "out" }), "at least one input" },
        { words ({ "a.wav", "-o" }), "-o needs an output folder" },
        { words ({ "a.wav", "--out-dir=" }), "--out-dir needs an output folder" },
        { words ({ "a.wav", "-o", "out", "--jobs" }), "--jobs" },
        { words ({ "a.wav", "-o", "out", "--jobs", "0" }), "'0'" },
        { words ({ "a.wav", "-o", "out", "--jobs", "257" }), "'257'" },
        { words ({ "a.wav", "-o", "out", "--jobs", "2.5" }), "'2.5'" },
    };
    for (const auto& c : cases)
    {
        std::string joined;
        for (const auto& a : c.arguments)
            joined += a + " ";
        // The joined arguments are only used to label failures.
        const auto result = parseCommandLine (c.arguments);
        EXPECT_FALSE (result.ok()) << joined;
        EXPECT_NE (result.error.find (c.mentions), std::string::npos) << joined << "-> " << result.error;
        // Errors must fit on one line.
        EXPECT_EQ (result.error.find ('\n'), std::string::npos) << joined;
    }
}
} // namespace
