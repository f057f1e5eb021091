// Writes a manual page from its template, with the parameter list taken from
// the plug-in's one parameter table, so the page never drifts from it.
//
// Usage: quenmire_manpage TEMPLATE OUTPUT VERSION
//
// In the template, a line "@PARAMETERS@" becomes one entry per parameter
// (identifier, host name, range or values in their units, default) and
// "@VERSION@" anywhere becomes VERSION.

#include "Processor/Params.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
namespace P = ostra::params;

// Text for roff: backslashes doubled, minus signs and hyphens as "\-", and a
// leading dot or quote protected.
std::string roff (std::string_view text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (! out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert (0, "\\&");
    return out;
}

std::string number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", (double) value);
    return text;
}

std::string withUnit (float value, std::string_view unit)
{
    auto text = number (value);
    if (! unit.empty())
    {
        text += ' ';
        text.append (unit);
    }
    return text;
}

std::string describe (const P::Spec& spec)
{
    switch (spec.kind)
    {
        case P::Kind::boolean:
            return "on or off; default " + std::string (spec.defaultValue > 0.5f ? "on" : "off") + ".";
        case P::Kind::choice:
        {
            std::string choices;
            for (std::size_t i = 0; i < P::oversamplingChoices.size(); ++i)
                choices += (i > 0 ? ", " : "") + std::to_string (i) + " (" + std::string (P::oversamplingChoices[i])
                    + ")";
            const auto defaultIndex = (std::size_t) std::lround (spec.defaultValue);
            return "an index or its name: " + choices + "; default "
                + std::string (P::oversamplingChoices[defaultIndex]) + ".";
        }
        case P::Kind::real: break;
    }
    return number (spec.minimum) + " to " + withUnit (spec.maximum, spec.label) + "; default "
        + withUnit (spec.defaultValue, spec.label) + ".";
}

std::string parameterEntries()
{
    static_assert (P::all.size() == P::count);
    static_assert (P::oversamplingChoices.size() == 5);
    std::ostringstream out;
    for (const auto& spec : P::all)
        out << ".TP\n.B " << roff (spec.id) << "\n" << roff (spec.name) << ": " << roff (describe (spec)) << "\n";
    return out.str();
}

void replaceAll (std::string& text, const std::string& what, const std::string& with)
{
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + with.size()))
        text.replace (at, what.size(), with);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: quenmire_manpage TEMPLATE OUTPUT VERSION\n";
        return 2;
    }
    std::ifstream in (argv[1]);
    if (! in)
    {
        std::cerr << "quenmire_manpage: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto page = text.str();
    replaceAll (page, "@PARAMETERS@\n", parameterEntries());
    replaceAll (page, "@VERSION@", argv[3]);

    std::ofstream out (argv[2], std::ios::binary | std::ios::trunc);
    out << page;
    if (! out.flush())
    {
        std::cerr << "quenmire_manpage: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
