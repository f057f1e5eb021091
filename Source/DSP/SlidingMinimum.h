#pragma once

#include <vector>

namespace ostra
{
// Minimum of the last `length` values pushed. Blocks go through doubling
// spans: the minima of 2, 4, 8 .. P neighbouring values (P the largest power
// of two not above `length`), each pass one comparison per value across the
// whole line, so the passes vectorise; each window's minimum is then the
// smaller of the two spans of P at its ends. Returns exactly the value a
// full scan of the window would find.
class SlidingMinimum
{
public:
    // Allocates room for a window of `length` (at least 1) values.
    void prepare (int length);

    // Fills the whole window with `value`.
    void reset (float value) noexcept;

    // Adds in[0..n) one after the other; out[i] is the window's minimum
    // after in[i]. out may be in.
    void process (const float* in, float* out, int n) noexcept;

    // Adds v (dropping the oldest value) and returns the window's minimum.
    // Costs a scan of the window: for single values, not for streams.
    float push (float v) noexcept;

private:
    // New values are taken in pieces of at most this many.
    static constexpr int chunkLength = 256;

    // The last (length - 1) values, then room for one chunk of new values.
    std::vector<float> line;
    // spans[t]: the minimum of line[t .. t + span - 1].
    std::vector<float> spans;
    int length = 1;
    int span = 1;
};
} // namespace ostra
