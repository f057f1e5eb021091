#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

namespace ostra
{
// The development folder of the page's files: served before the embedded
// copies so the page can be edited and reloaded without a rebuild. Only
// development builds have one; elsewhere this is a default (empty) File.
const juce::File& webUiRoot();

// Answers a request path of the web view ("/", "/img/logo.png?x=1") with
// the file's bytes and MIME type: from `developmentRoot` when it holds the
// file (never anything outside it), otherwise from the embedded files,
// matched by the last path component.
std::optional<juce::WebBrowserComponent::Resource> provideResource (const juce::String& requestPath,
                                                                    const juce::File& developmentRoot);
} // namespace ostra
