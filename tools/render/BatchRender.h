#pragma once

#include "CommandLine.h"

#include <functional>

namespace ostra::render
{
// Renders every input of a command line with an output folder into that
// folder as "<name of the input>.wav", several files at once.
//
// The calling thread must be the framework's message thread: it creates,
// configures and destroys every file's own processor and prints everything;
// worker threads only prepare a processor and run its file through it, as a
// host's audio thread would. No message loop runs, so the processors'
// housekeeping timers never fire (and never start an online update check).
//
// Refusals of the whole command line (the output folder, names that would
// collide, the preset or a setting) print one line and return the usage
// exit code before anything is written. A file that cannot be read, rendered
// or written prints one line naming it and the others go on; each output is
// moved into place only once it is complete. Summaries go to standard output
// in the order of the inputs. `interrupted` is polled: once it answers true
// no further file starts, running ones stop and leave no output.
int renderBatch (const Options& options, const std::function<bool()>& interrupted);
} // namespace ostra::render
