#include "Session/NumberValue.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

// Numbers in documents and from the page: read as the framework reads them,
// but with no input undefined (the framework's own text parser overflows an
// int on long exponents) and whatever the host's locale.
TEST (NumberValue, ReadsLikeTheFrameworkWithoutItsOverflow)
{
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        juce::var value;
        double expected;
    };
    const Case cases[] = {
        { "3.5", 3.5 },
        { " \t3.5", 3.5 },
        { "+2", 2.0 },
        { "-0.25", -0.25 },
        { "12abc", 12.0 },
        { "abc", 0.0 },
        { "", 0.0 },
        { "1e400", inf },
        { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "1e9999999999", inf },
        { "1e-9999999999", 0.0 },
        { "-1e99999999999999999999", -inf },
        { "inf", inf },
        { 7, 7.0 },
        { 2.5, 2.5 },
        { true, 1.0 },
        { juce::var(), 0.0 },
        { (juce::int64) 1 << 40, 1099511627776.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ostra::numberValue (c.value), c.expected) << c.value.toString();
    EXPECT_TRUE (std::isnan (ostra::numberValue ("nan")));
    EXPECT_TRUE (std::isnan (ostra::numberValue ("NaN")));

    // A host running in a locale whose decimal separator is a comma.
    for (auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8" })
    {
        const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
        if (std::setlocale (LC_NUMERIC, name) == nullptr)
            continue;
        EXPECT_EQ (ostra::numberValue ("3.5"), 3.5) << name;
        std::setlocale (LC_NUMERIC, previous.c_str());
    }
}
