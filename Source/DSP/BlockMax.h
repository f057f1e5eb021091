// The largest and smallest value of a block, as the clipper's reduction
// meter needs them once per block.
#pragma once

namespace ostra
{
// Largest of x[0..n) and `start`. Eight lanes are kept apart so the loop
// vectorises; the maximum does not depend on the order.
inline float blockMax (const float* x, int n, float start) noexcept
{
    constexpr int lanes = 8;
    float lane[lanes];
    for (float& l : lane)
        l = start;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j)
            lane[j] = x[i + j] > lane[j] ? x[i + j] : lane[j];
    for (; i < n; ++i)
        start = x[i] > start ? x[i] : start;
    for (const float l : lane)
        start = l > start ? l : start;
    return start;
}

// Smallest of x[0..n) and `start`, the same way.
inline float blockMin (const float* x, int n, float start) noexcept
{
    constexpr int lanes = 8;
    float lane[lanes];
    for (float& l : lane)
        l = start;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j)
            lane[j] = x[i + j] < lane[j] ? x[i + j] : lane[j];
    for (; i < n; ++i)
        start = x[i] < start ? x[i] : start;
    for (const float l : lane)
        start = l < start ? l : start;
    return start;
}
} // namespace ostra
