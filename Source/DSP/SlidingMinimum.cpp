/*
 * Keeps the last length - 1 inputs in `line` with a chunk of new ones after them, builds span-wide
 * minima in `spans` by doubling passes, and reads each window's minimum from two overlapping
 * spans; `prepare` must run before `process` or `push`.
 */
#include "DSP/SlidingMinimum.h"

#include <algorithm>
#include <cstddef>

namespace ostra
{
namespace
{
inline float smaller (float a, float b) noexcept
{
    return b < a ? b : a;
}
} // namespace

void SlidingMinimum::prepare (int newLength)
{
    length = newLength < 1 ? 1 : newLength;
    span = 1;
    // span becomes the largest power of two not above length: length 5 gives 4.
    while (2 * span <= length)
        span *= 2;
    const auto size = static_cast<std::size_t> (length - 1 + chunkLength);
    line.assign (size, 0.0f);
    spans.assign (size, 0.0f);
    reset (0.0f);
}

void SlidingMinimum::reset (float value) noexcept
{
    std::fill (line.begin(), line.end(), value);
}

void SlidingMinimum::process (const float* in, float* out, int n) noexcept
{
    const int history = length - 1;
    float* x = line.data();
    float* m = spans.data();

    for (int start = 0; start < n; start += chunkLength)
    {
        const int count = std::min (chunkLength, n - start);
        std::copy (in + start, in + start + count, x + history);
        const int total = history + count;

        // The window of output i is x[i .. i + history]: the spans of `span`
        // starting at i and at i + length - span cover it.
        std::copy (x, x + total, m);
        // Updating in place with rising t is sound: m[t + s] is still this pass's input when m[t]
        // reads it.
        for (int s = 1; s < span; s *= 2)
            for (int t = 0; t + s < total; ++t)
                m[t] = smaller (m[t], m[t + s]);
        // For length 5, span 4: spans at i and i + 1 cover i .. i + 4.
        const int second = length - span;
        for (int i = 0; i < count; ++i)
            out[start + i] = smaller (m[i], m[i + second]);

        // The last history values slide to the front, so the next chunk's windows reach back into
        // this one.
        std::copy (x + count, x + count + history, x);
    }
}

float SlidingMinimum::push (float v) noexcept
{
    float m;
    process (&v, &m, 1);
    return m;
}
} // namespace ostra
