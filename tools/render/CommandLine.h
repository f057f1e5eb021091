#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostra::render
{
// One "--set id=value" as typed; the value is interpreted against the
// parameter once the processor exists.
struct ParameterSetting
{
    std::string id;
    std::string value;
};

struct Options
{
    // One file: IN and OUT.
    std::string input;
    std::string output;

    // Several files: every input goes to "<outputFolder>/<its name>.wav",
    // rendered by `jobs` workers at once (0: one per core).
    std::vector<std::string> inputs;
    std::optional<std::string> outputFolder;
    int jobs = 0;

    std::vector<ParameterSetting> settings;
    std::optional<std::string> preset;
    int blockSize = 512;
    bool floatOutput = false;
    bool showProgress = true;
    bool showHelp = false;

    bool isBatch() const noexcept { return outputFolder.has_value(); }
};

struct ParseResult
{
    Options options;
    std::string error; // empty when the command line was accepted

    bool ok() const noexcept { return error.empty(); }
};

inline constexpr int smallestBlockSize = 1;
inline constexpr int largestBlockSize = 65536;
inline constexpr int largestJobCount = 256;

// Reads the arguments after the program name. Plain text in, plain text out,
// so that it can be checked without audio files or a processor.
ParseResult parseCommandLine (const std::vector<std::string>& arguments);

std::string usageText();
} // namespace ostra::render
