#pragma once

#include <vector>

namespace ostra
{
// Minimum of the last `length` values pushed. Blocks go through the van
// Herk / Gil-Werman scheme: the line of recent values is cut into pieces of
// `length`, and each window's minimum is the smaller of a suffix minimum of
// one piece and a prefix minimum of the next, three comparisons per value
// whatever the input. Returns exactly the value a full scan of the window
// would find.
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
    std::vector<float> prefix, suffix;
    int length = 1;
};
} // namespace ostra
