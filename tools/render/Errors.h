#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

namespace ostra::render
{
inline constexpr int exitFailed = 1; // a file could not be read, rendered or written
inline constexpr int exitUsage = 2;  // the command line or a setting was refused
inline constexpr int exitInterrupted = 130;

// Every error is one line on standard error, prefixed with the tool's name.
inline void printError (const juce::String& message)
{
    std::cerr << "quenmire-render: " << message << std::endl;
}
} // namespace ostra::render
