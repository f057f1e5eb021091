#pragma once

#include <cmath>

namespace ostra
{
// The oversampled path's delay made whole. The half-band filters delay the
// signal by a fractional number of base samples (59.5 at 4x); delaying the
// oversampled signal by the missing oversampled samples (2 at 4x) makes it a
// whole number (60), so that the dry signal lines up with the wet one to the
// sample.
struct AlignedLatency
{
    int baseSamples = 0;             // the whole delay at the base rate
    int extraOversampledSamples = 0; // what the oversampled signal is delayed by on top
};

inline AlignedLatency alignedLatency (double fractionalLatency, int factor) noexcept
{
    if (fractionalLatency <= 0.0 || factor < 1)
        return {};
    const double whole = std::ceil (fractionalLatency - 1.0e-9);
    return { (int) whole, (int) std::lround ((whole - fractionalLatency) * factor) };
}

// Total latency: the whole oversampling delay of the chosen factor plus the
// true-peak stage's look-ahead delay. `oversamplingLatencies` holds the
// whole base-rate delays of the 2x, 4x, 8x and 16x paths.
inline int totalLatency (int oversamplingIndex, const int (&oversamplingLatencies)[4], int truePeakLatency) noexcept
{
    const int k = oversamplingIndex < 0 ? 0 : (oversamplingIndex > 4 ? 4 : oversamplingIndex);
    return (k < 1 ? 0 : oversamplingLatencies[k - 1]) + truePeakLatency;
}
} // namespace ostra
