#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace ostra
{
// Whether `file` is a regular file (a link to one counts). FIFOs, devices,
// sockets and folders are not: opening some of them for reading blocks.
bool isRegularFile (const juce::File& file);

// The whole content of `file` when it is a regular file of at most
// `maxBytes` bytes; nothing otherwise. Never blocks on a FIFO or a device
// that happens to carry the expected name: the type is checked on the
// opened descriptor, which is opened without waiting.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, std::size_t maxBytes);
} // namespace ostra
