#pragma once

#include <cmath>

namespace ostra
{
// Rounds to the nearest integer, halves to the even neighbour
// (59.5 -> 60, 58.5 -> 58), independent of the floating-point mode.
inline int roundHalfToEven (double x) noexcept
{
    const double whole = std::floor (x);
    const double fraction = x - whole;
    if (fraction > 0.5)
        return (int) whole + 1;
    if (fraction < 0.5)
        return (int) whole;
    return std::fmod (whole, 2.0) < 0.5 && std::fmod (whole, 2.0) > -0.5 ? (int) whole : (int) whole + 1;
}

// Total latency: the oversampling filters' delay (rounded) plus the
// true-peak stage's look-ahead delay. `oversamplerLatencies` holds the
// fractional base-rate latency of the 2x, 4x, 8x and 16x oversamplers.
inline int totalLatency (int oversamplingIndex, const float (&oversamplerLatencies)[4], int truePeakLatency) noexcept
{
    const int k = oversamplingIndex < 0 ? 0 : (oversamplingIndex > 4 ? 4 : oversamplingIndex);
    const int oversampling = k < 1 ? 0 : roundHalfToEven (oversamplerLatencies[k - 1]);
    return oversampling + truePeakLatency;
}
} // namespace ostra
