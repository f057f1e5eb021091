// Whole-block reductions: the largest and smallest value of a block, as the
// clipper's reduction meter needs them once per block, and sums of squares
// for the automatic gain.
#pragma once

namespace ostra
{
// The value of x[0..n) and `start` that `better` prefers over all others.
// Eight lanes are kept apart so the loop vectorises; the result does not
// depend on the order.
template <typename Better>
inline float blockExtreme (const float* x, int n, float start, Better better) noexcept
{
    constexpr int lanes = 8;
    float lane[lanes];
    for (float& l : lane)
        l = start;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j)
            lane[j] = better (x[i + j], lane[j]) ? x[i + j] : lane[j];
    for (; i < n; ++i)
        start = better (x[i], start) ? x[i] : start;
    for (const float l : lane)
        start = better (l, start) ? l : start;
    return start;
}

// Largest of x[0..n) and `start`.
inline float blockMax (const float* x, int n, float start) noexcept
{
    return blockExtreme (x, n, start, [] (float a, float b) noexcept { return a > b; });
}

// Smallest of x[0..n) and `start`.
inline float blockMin (const float* x, int n, float start) noexcept
{
    return blockExtreme (x, n, start, [] (float a, float b) noexcept { return a < b; });
}

// The sum of x[i]^2 over x[0..n) in double. Four lanes are kept apart, so
// that the additions do not wait for one another.
inline double sumOfSquares (const float* x, int n) noexcept
{
    double lane[4] = { 0.0, 0.0, 0.0, 0.0 };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; ++j)
            lane[j] += (double) x[i + j] * (double) x[i + j];
    for (; i < n; ++i)
        lane[0] += (double) x[i] * (double) x[i];
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}
} // namespace ostra
