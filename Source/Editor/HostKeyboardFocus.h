#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostra
{
// Gives the keyboard back to the host after the page was clicked: drops the
// framework's focus from `component` and, on macOS, makes the host's view
// the window's first responder again.
void releaseKeyboardFocusToHost (juce::Component& component);
} // namespace ostra
