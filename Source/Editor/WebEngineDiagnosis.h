#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ostra
{
// The framework's web view reports an engine that cannot start, or whose
// process has gone, through its page-load error callback, with an error
// text that begins with this (patches/juce/0004).
inline constexpr const char* webEngineUnavailablePrefix = "Web engine unavailable: ";

// What the machine offers the web engine: whether an X display can be
// opened, and whether a shared library of the given name can be loaded.
struct WebEngineSurroundings
{
    bool hasDisplay = true;
    std::function<bool (const char* libraryName)> canLoad;
};

// This machine's surroundings, probed now.
WebEngineSurroundings probeWebEngineSurroundings();

// One sentence for the user on why the interface cannot be shown: no
// display, or the first package the web engine needs that is missing
// (the runtime libraries first, then the development packages that carry
// the unversioned library names the framework opens), or, when neither
// explains it, that the engine's process stopped. `frameworkError` is the
// framework's report without the prefix.
juce::String explainUnavailableWebEngine (const WebEngineSurroundings& surroundings,
                                          const juce::String& frameworkError);
} // namespace ostra
