#pragma once

#include "Editor/DesignSize.h"

#include <juce_graphics/juce_graphics.h>

namespace ostra
{
// The window size for an editor scale in percent.
inline juce::Rectangle<int> editorSizeForScale (int percent)
{
    return { juce::roundToInt (designWidth * percent / 100.0), juce::roundToInt (designHeight * percent / 100.0) };
}
} // namespace ostra
