#pragma once

#include <juce_core/juce_core.h>

namespace ostra
{
// A dynamic value read as a number, the way the framework's conversion
// reads it (a number as it is, true as 1, a text by its leading number, 0
// when there is none), except that a text is parsed by the C library rather
// than by the framework's own parser, whose exponent arithmetic overflows on
// texts like "1e9999999999" (undefined behaviour). Parsing does not depend
// on the host's locale. The result may be NaN or an infinity ("nan", "inf",
// "1e999"): callers check.
double numberValue (const juce::var& value);
} // namespace ostra
