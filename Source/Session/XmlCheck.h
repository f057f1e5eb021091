#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace ostra
{
// What a state or preset document may be. The plug-in writes documents of
// four levels (root, slot element, stored tree, parameter), about 75
// elements and 160 attributes, a few kilobytes in all; these limits leave
// ample room for growth while keeping the framework's recursive parser, and
// everything that walks the tree afterwards, far from the stack's end and
// from costs that grow faster than the document: the parser adds every new
// attribute name to a sorted global pool, one insertion at a time.
namespace xmlLimits
{
inline constexpr std::size_t maxBytes = 1024 * 1024;
inline constexpr int maxDepth = 32;
inline constexpr int maxElements = 4096;
inline constexpr int maxAttributes = 1024;
inline constexpr int maxAttributesPerElement = 64;
} // namespace xmlLimits

// Whether `text` is valid UTF-8, within the limits above, and one complete
// XML document: optional declaration, comments and processing instructions,
// then exactly one root element whose start and end tags all match and
// nest, no attribute twice in one element, every "&" a predefined entity
// (&amp; &lt; &gt; &quot; &apos;) or a character reference to a character
// other than 0, and nothing after the root but white space, comments and
// processing instructions. A processing instruction inside the root is
// refused: the framework's parser, meeting one followed by text, steps back
// to it and skips it again for ever.
//
// No document type is accepted: the framework's parser expands entities a
// document type declares, recursively and without limit, so a few hundred
// bytes can exhaust the stack. The framework's parser is also lenient: it
// accepts a document cut off inside its last end tag, end tags whose names
// do not match, and repeated attributes (which the value tree then keeps
// twice). State and preset loading use this check first, so that a hostile,
// truncated or damaged document is rejected before the parser sees it.
bool isWellFormedXml (const juce::String& text);
bool isWellFormedXml (const char* utf8, std::size_t numBytes);
} // namespace ostra
