#include "DSP/FastTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
float fromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}
} // namespace

// Walks every positive float up to infinity in small steps of its bit
// pattern (covering every binade densely) and bounds the relative error
// against the double-precision library tanh; the function is odd, so the
// negative half is checked on the same points.
TEST (FastTanh, RelativeErrorStaysBelowOneMillionth)
{
    double worst = 0.0;
    for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 61)
    {
        const float x = fromBits (bits);
        for (const float v : { x, -x })
        {
            const double expected = std::tanh (static_cast<double> (v));
            const double error = std::abs ((static_cast<double> (ostra::fastTanh (v)) - expected) / expected);
            worst = std::max (worst, error);
        }
    }
    EXPECT_LT (worst, 1e-6);
}

TEST (FastTanh, SaturatesAndKeepsSpecialValues)
{
    EXPECT_EQ (ostra::fastTanh (0.0f), 0.0f);
    for (const float big : { 8.0f, 100.0f, 1e30f, std::numeric_limits<float>::infinity() })
    {
        EXPECT_NEAR (ostra::fastTanh (big), 1.0f, 3e-7f) << big;
        EXPECT_LE (ostra::fastTanh (big), 1.0f) << big;
        EXPECT_EQ (ostra::fastTanh (-big), -ostra::fastTanh (big)) << big;
    }
    EXPECT_TRUE (std::isnan (ostra::fastTanh (std::numeric_limits<float>::quiet_NaN())));
}
