#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <utility>
#include <vector>

class QuenmireAudioProcessor;

namespace ostra
{
using NativeFunctionTable = std::vector<std::pair<juce::Identifier, juce::WebBrowserComponent::NativeFunction>>;

// Design size of the page in CSS pixels, and the window size for an editor
// scale in percent.
inline constexpr int designWidth = 1220;
inline constexpr int designHeight = 1008;
juce::Rectangle<int> editorSizeForScale (int percent);

// Keeps a completion from being called once the page that asked is gone:
// the editor disarms it when it closes.
struct PageGuard
{
    std::atomic<bool> pageAlive { true };
};

// The named functions the page calls, in registration order. `editor` is the
// window the page lives in (resized by "setEditorScale", focus handed back
// by "releaseKeyboardFocus"); `guard` disarms deferred completions.
NativeFunctionTable makeNativeFunctions (QuenmireAudioProcessor& processor, juce::Component& editor,
                                         std::shared_ptr<PageGuard> guard);

// The "getViewState" answer.
juce::var viewStateObject (const QuenmireAudioProcessor& processor);
} // namespace ostra
