#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

namespace ostra::state
{
// The plug-in's own settings that travel in the state blob next to the
// parameter values.
struct Settings
{
    bool easyMode = true;
    int uiScale = 100;
    bool updateCheck = true;
    int abSlot = 0;
    juce::String presetName { "Init" };
};

inline constexpr int minUiScale = 50;
inline constexpr int maxUiScale = 200;

// Builds the state blob: the live tree (a copy the caller took from the
// store) with the settings as root attributes and the inactive A/B slot as
// an "abSlot0" or "abSlot1" element, wrapped in the framework's binary XML
// layout (magic, length, single-line UTF-8 document, zero byte).
juce::MemoryBlock encode (juce::ValueTree liveCopy, const Settings& settings,
                          const std::array<juce::ValueTree, 2>& slots);

// What a well-formed blob carries. Absent settings attributes stay empty.
struct Decoded
{
    juce::ValueTree live;                 // slot elements removed
    std::array<juce::ValueTree, 2> slots; // invalid where nothing was restored
    std::optional<bool> easyMode;
    std::optional<int> uiScale; // already clamped to 50..200
    std::optional<bool> updateCheck;
    std::optional<juce::String> presetName;
    bool bWasActive = false; // "abSlot" above 0
};

// Reads a blob; nothing at all when it is malformed in any way (too short,
// wrong magic, zero or negative length, not XML, foreign root tag).
std::optional<Decoded> decode (const void* data, int sizeInBytes);
} // namespace ostra::state
