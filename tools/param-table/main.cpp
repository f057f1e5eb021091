// quenmire_param_table: prints the page's copy of the parameter table
// (WebUI/lib/param-table.js) from the plug-in's one parameter list, so that
// the page never carries a hand-written second copy.

#include "Editor/DesignSize.h"
#include "Processor/Params.h"

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

namespace
{
using namespace ostra;

// The shortest text that reads back as the same float: -0.3f prints "-0.3".
std::string number (float value)
{
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return std::string (text, result.ptr);
}

std::string quoted (std::string_view text)
{
    std::string out = "'";
    for (const char c : text)
    {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

const char* kindName (params::Kind kind)
{
    switch (kind)
    {
        case params::Kind::boolean: return "boolean";
        case params::Kind::real: return "real";
        case params::Kind::choice: return "choice";
    }
    return "real";
}
} // namespace

int main()
{
    std::cout << "// The plug-in's parameters as the page knows them, in host order: identifier,\n"
                 "// host name, the page's label, kind, range, default, skew and unit; the\n"
                 "// oversampling choices; the page's design size. Written from the plug-in's\n"
                 "// parameter list by `make params` (tools/param-table); do not edit.\n\n"
                 "export const PARAMETERS = Object.freeze([\n";
    for (const auto& spec : params::all)
    {
        std::cout << "  Object.freeze({ id: " << quoted (spec.id) << ", name: " << quoted (spec.name)
                  << ", label: " << quoted (spec.shortName) << ", kind: '" << kindName (spec.kind)
                  << "', min: " << number (spec.minimum) << ", max: " << number (spec.maximum)
                  << ", default: " << number (spec.defaultValue) << ", skew: " << number (spec.skew)
                  << ", unit: " << quoted (spec.label) << " }),\n";
    }
    std::cout << "]);\n\nexport const OVERSAMPLING_CHOICES = Object.freeze([";
    for (std::size_t i = 0; i < params::oversamplingChoices.size(); ++i)
        std::cout << (i > 0 ? ", " : "") << quoted (params::oversamplingChoices[i]);
    std::cout << "]);\n\nexport const DESIGN_SIZE = Object.freeze({ width: " << designWidth
              << ", height: " << designHeight << " });\n";
    return 0;
}
