#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class QuenmireAudioProcessor;

namespace ostra
{
using NativeFunctionTable = std::vector<std::pair<juce::Identifier, juce::WebBrowserComponent::NativeFunction>>;

// Keeps a completion from being called once the page that asked is gone:
// the editor disarms it when it closes.
struct PageGuard
{
    std::atomic<bool> pageAlive { true };
};

// The named functions the page calls, in registration order. Each unpacks
// the page's arguments, calls the processor or its session, and packs the
// answer. `editor` is the window the page lives in (resized by
// "setEditorScale", focus handed back by "releaseKeyboardFocus"); `guard`
// disarms deferred completions.
NativeFunctionTable makeNativeFunctions (QuenmireAudioProcessor& processor, juce::Component& editor,
                                         std::shared_ptr<PageGuard> guard);
} // namespace ostra
