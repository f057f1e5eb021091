#pragma once

#include <juce_core/juce_core.h>

namespace ostra
{
// Whether `text` is valid UTF-8 and one complete XML document: optional declaration,
// comments, processing instructions and doctype, then exactly one root
// element whose start and end tags all match and nest, no attribute twice in
// one element, and nothing after the root but white space, comments and
// processing instructions.
//
// The framework's parser is lenient: it accepts a document cut off inside
// its last end tag, end tags whose names do not match, and repeated
// attributes (which the value tree then keeps twice). State and preset
// loading use this check first, so that a truncated or damaged document is
// rejected instead of restoring part of the settings.
bool isWellFormedXml (const juce::String& text);
} // namespace ostra
