#include "Session/NumberValue.h"

#include <clocale>
#include <cstdlib>

#if JUCE_WINDOWS
#include <locale.h>
#else
#include <locale.h>
#if JUCE_MAC || JUCE_BSD
#include <xlocale.h>
#endif
#endif

namespace ostra
{
namespace
{
// The C library's conversion under the "C" locale: a decimal point is a
// point whatever the host's locale, a number out of range gives an
// infinity or 0 as it should, and no input is undefined behaviour.
double parseLeadingNumber (const char* text)
{
#if JUCE_WINDOWS
    static const auto c = _create_locale (LC_NUMERIC, "C");
    return _strtod_l (text, nullptr, c);
#else
    static const auto c = newlocale (LC_NUMERIC_MASK, "C", static_cast<locale_t> (nullptr));
    return strtod_l (text, nullptr, c);
#endif
}
} // namespace

double numberValue (const juce::var& value)
{
    if (! value.isString())
        return (double) value;
    return parseLeadingNumber (value.toString().toRawUTF8());
}
} // namespace ostra
