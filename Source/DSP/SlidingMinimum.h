#pragma once

#include <cstdint>
#include <vector>

namespace ostra
{
// Minimum of the last `length` values pushed, in amortised constant time: a
// monotonic queue of the values that can still become the minimum. Returns
// exactly the value a full scan of the window would find.
class SlidingMinimum
{
public:
    // Allocates room for a window of `length` (at least 1) values.
    void prepare (int length);

    // Fills the whole window with `value`.
    void reset (float value) noexcept;

    // Adds v (dropping the oldest value) and returns the window's minimum.
    float push (float v) noexcept;

private:
    struct Entry
    {
        std::uint64_t stamp;
        float value;
    };

    std::vector<Entry> ring; // capacity length + 1; entries front..back increase in stamp and value
    int length = 1;
    int front = 0;
    int count = 0;
    std::uint64_t now = 0;
};
} // namespace ostra
