#include "DSP/SlidingMinimum.h"

#include <cstddef>

namespace ostra
{
void SlidingMinimum::prepare (int newLength)
{
    length = newLength < 1 ? 1 : newLength;
    ring.assign (static_cast<std::size_t> (length + 1), Entry { 0, 0.0f });
    reset (0.0f);
}

void SlidingMinimum::reset (float value) noexcept
{
    // One entry stands for a window full of `value`: stamped with the newest
    // position, it leaves when the whole window has been overwritten.
    now = 0;
    front = 0;
    count = 1;
    ring[0] = { 0, value };
}

float SlidingMinimum::push (float v) noexcept
{
    const int capacity = static_cast<int> (ring.size());
    ++now;

    // Values at least as large as v can never be the minimum again.
    while (count > 0)
    {
        int back = front + count - 1;
        if (back >= capacity)
            back -= capacity;
        if (ring[static_cast<std::size_t> (back)].value < v)
            break;
        --count;
    }

    int slot = front + count;
    if (slot >= capacity)
        slot -= capacity;
    ring[static_cast<std::size_t> (slot)] = { now, v };
    ++count;

    while (ring[static_cast<std::size_t> (front)].stamp + static_cast<std::uint64_t> (length) <= now)
    {
        if (++front == capacity)
            front = 0;
        --count;
    }
    return ring[static_cast<std::size_t> (front)].value;
}
} // namespace ostra
