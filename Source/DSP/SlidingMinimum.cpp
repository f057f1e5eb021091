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
    const auto size = static_cast<std::size_t> (length - 1 + chunkLength);
    line.assign (size, 0.0f);
    prefix.assign (size, 0.0f);
    suffix.assign (size, 0.0f);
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
    float* p = prefix.data();
    float* s = suffix.data();

    for (int start = 0; start < n; start += chunkLength)
    {
        const int count = std::min (chunkLength, n - start);
        std::copy (in + start, in + start + count, x + history);
        const int total = history + count;

        // The window of output i is x[i .. i + history]. Pieces of `length`
        // start at 0: a window either is one whole piece or reaches from a
        // suffix of one piece into a prefix of the next.
        // The prefix runs forwards and the suffix backwards in one loop: two
        // chains of comparisons that do not wait for each other.
        for (int piece = 0; piece < total; piece += length)
        {
            const int size = std::min (length, total - piece);
            const float* a = x + piece;
            float* pa = p + piece;
            float* sa = s + piece;
            float forwards = a[0], backwards = a[size - 1];
            for (int j = 0, k = size - 1; j < size; ++j, --k)
            {
                pa[j] = forwards = smaller (forwards, a[j]);
                sa[k] = backwards = smaller (backwards, a[k]);
            }
        }
        for (int i = 0; i < count; ++i)
            out[start + i] = smaller (s[i], p[i + history]);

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
