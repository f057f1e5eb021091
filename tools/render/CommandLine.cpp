#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace ostra::render
{
namespace
{
// A whole number from `smallest` to `largest`, digits only.
std::optional<int> parseCount (const std::string& text, long smallest, long largest)
{
    if (text.empty() || text.find_first_not_of ("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const long value = std::strtol (text.c_str(), nullptr, 10);
    if (errno != 0 || value < smallest || value > largest)
        return std::nullopt;
    return (int) value;
}

// "--name=value" and "--name value" both work; returns the option's name and
// whether a value was attached with "=".
std::pair<std::string, std::optional<std::string>> splitOption (const std::string& argument)
{
    const auto equals = argument.find ('=');
    if (equals == std::string::npos)
        return { argument, std::nullopt };
    return { argument.substr (0, equals), argument.substr (equals + 1) };
}
} // namespace

ParseResult parseCommandLine (const std::vector<std::string>& arguments)
{
    ParseResult result;
    auto& options = result.options;
    std::vector<std::string> positional;

    auto fail = [&result] (std::string message) {
        result.error = std::move (message);
        return result;
    };

    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
        {
            positional.push_back (argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        const auto split = splitOption (argument);
        const std::string& name = split.first;
        const std::optional<std::string>& attached = split.second;

        // The option's value: attached with "=" or the next argument.
        auto takeValue = [&]() -> std::optional<std::string> {
            if (attached)
                return attached;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        auto refuseAttached = [&]() -> std::optional<std::string> {
            if (attached)
                return name + " takes no value";
            return std::nullopt;
        };

        if (name == "-h" || name == "--help")
        {
            options.showHelp = true;
        }
        else if (name == "--set")
        {
            const auto value = takeValue();
            if (! value)
                return fail ("--set needs id=value");
            const auto equals = value->find ('=');
            if (equals == std::string::npos || equals == 0)
                return fail ("--set needs id=value, got '" + *value + "'");
            options.settings.push_back ({ value->substr (0, equals), value->substr (equals + 1) });
        }
        else if (name == "--block")
        {
            const auto value = takeValue();
            if (! value)
                return fail ("--block needs a block size");
            const auto size = parseCount (*value, smallestBlockSize, largestBlockSize);
            if (! size)
                return fail ("--block must be a whole number from " + std::to_string (smallestBlockSize) + " to "
                             + std::to_string (largestBlockSize) + ", got '" + *value + "'");
            options.blockSize = *size;
        }
        else if (name == "-o" || name == "--out-dir")
        {
            const auto value = takeValue();
            if (! value || value->empty())
                return fail (name + " needs an output folder");
            options.outputFolder = *value;
        }
        else if (name == "--jobs")
        {
            const auto value = takeValue();
            if (! value)
                return fail ("--jobs needs a number of files to render at once");
            const auto count = parseCount (*value, 1, largestJobCount);
            if (! count)
                return fail ("--jobs must be a whole number from 1 to " + std::to_string (largestJobCount) + ", got '"
                             + *value + "'");
            options.jobs = *count;
        }
        else if (name == "--preset")
        {
            const auto value = takeValue();
            if (! value || value->empty())
                return fail ("--preset needs a preset name");
            options.preset = *value;
        }
        else if (name == "--float")
        {
            if (auto error = refuseAttached())
                return fail (*error);
            options.floatOutput = true;
        }
        else if (name == "--no-progress")
        {
            if (auto error = refuseAttached())
                return fail (*error);
            options.showProgress = false;
        }
        else
        {
            return fail ("unknown option '" + name + "' (see --help)");
        }
    }

    if (options.showHelp)
        return result;

    if (options.isBatch())
    {
        if (positional.empty())
            return fail ("needs at least one input file to render into the output folder (see --help)");
        options.inputs = std::move (positional);
        return result;
    }

    // Without an output folder the second file is written to; a third file
    // or --jobs most likely means the folder was forgotten, and guessing
    // would overwrite an input.
    if (options.jobs != 0)
        return fail ("--jobs needs an output folder (--out-dir) for several files (see --help)");
    if (positional.size() < 2)
        return fail ("needs an input and an output file (see --help)");
    if (positional.size() > 2)
        return fail ("too many file arguments: '" + positional[2]
                     + "' (several files need an output folder: --out-dir, see --help)");

    options.input = positional[0];
    options.output = positional[1];
    return result;
}

std::string usageText()
{
    return "usage: quenmire-render IN OUT [options]\n"
           "       quenmire-render IN... --out-dir FOLDER [--jobs N] [options]\n"
           "\n"
           "Runs IN (WAV, AIFF, FLAC or Ogg Vorbis; mono or stereo) through QUENmire at\n"
           "the file's own sample rate and writes OUT as a WAV file that lines up with IN\n"
           "sample for sample. With an output folder, every IN is written there as a WAV\n"
           "file of the same name, several at once; the settings apply to all of them.\n"
           "\n"
           "options:\n"
           "  -o, --out-dir FOLDER\n"
           "                   render every IN into FOLDER (which must exist) as\n"
           "                   <name of IN>.wav\n"
           "  --jobs N         with --out-dir: render N files at once (default: one\n"
           "                   per core)\n"
           "  --set id=value   set a parameter in its own units: dB, %, ms, Hz, the\n"
           "                   oversampling index 0-4 (or Off, 2x, 4x, 8x, 16x),\n"
           "                   on/off, true/false, yes/no or 1/0 for switches\n"
           "                   (repeatable; applied after --preset)\n"
           "  --preset NAME    load a factory or user preset first\n"
           "  --block N        processing block size, 1 to 65536 (default 512)\n"
           "  --float          write 32-bit float samples (default 24-bit)\n"
           "  --no-progress    no progress bar (with --out-dir there is none either\n"
           "                   when standard error is not a terminal)\n"
           "  -h, --help       this text\n";
}
} // namespace ostra::render
