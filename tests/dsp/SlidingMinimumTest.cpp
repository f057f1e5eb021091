/*
 * Checks a sliding-window minimum queue against a brute-force scan, bit for bit. FullScan keeps a
 * ring of the last `length` values and rescans all of them on every push. The signal function
 * builds repeatable inputs of several shapes. Each test calls prepare, then reset with the same
 * fill value given to the scan, then compares both outputs sample by sample, one push at a time or
 * in blocks. The fill value sits in every slot until pushed samples overwrite it.
 */
#include "DSP/SlidingMinimum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The window as the plain definition has it: the last `length` values, the
// smallest found by scanning all of them.
class FullScan
{
public:
    FullScan (int length, float fill) : window (static_cast<size_t> (length), fill) {}

    float push (float v)
    {
        // Overwrites the oldest slot and then advances the ring. With length 1, position stays at
        // 0 and the window is just the newest value.
        window[position] = v;
        position = (position + 1) % window.size();
        // Starting from slot 0 and then scanning every slot, slot 0 included, gives the same
        // minimum whichever slot is oldest.
        float m = window[0];
        for (const float w : window)
            if (w < m)
                m = w;
        return m;
    }

private:
    std::vector<float> window;
    size_t position = 0;
};

// Compares the stored bits, not the values with ==, so a queue result that differs only in its
// encoding, such as -0.0f against 0.0f, fails the test.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

std::vector<float> signal (const std::string& kind, int length, int n)
{
    // The seed depends only on length and n, so every kind at a given length draws the same
    // reproducible sequence.
    std::mt19937 gen (static_cast<unsigned> (length * 31 + n));
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> few (0, 3);
    // The vector is zero-initialised, so an unrecognised kind yields all zeros.
    std::vector<float> v (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        float& x = v[static_cast<size_t> (i)];
        if (kind == "random")
            x = unit (gen);
        else if (kind == "duplicates")
            x = 0.25f * static_cast<float> (few (gen));
        else if (kind == "rising")
            x = static_cast<float> (i) / static_cast<float> (n); // the queue grows to the full window
        else if (kind == "falling")
            x = 1.0f - static_cast<float> (i) / static_cast<float> (n);
        else if (kind == "sawtoothWindow")
            x = static_cast<float> (i % length) / static_cast<float> (length); // minimum leaves exactly at the edge
        else if (kind == "sawtoothWindowPlusOne")
            x = static_cast<float> (i % (length + 1)) / static_cast<float> (length + 1);
        else if (kind == "falling sawtooth")
            x = 1.0f - static_cast<float> (i % (length - 1 > 0 ? length - 1 : 1)) / static_cast<float> (length);
        else if (kind == "constant")
            x = 0.5f;
        else if (kind == "tiny")
            x = (i % 3 == 0) ? 1e-40f : (i % 3 == 1 ? 0.0f : 1e-38f); // denormals and zero
        else if (kind == "rare dips")
            x = (i % 997 == 0) ? unit (gen) * 0.1f : 1.0f;
    }
    return v;
}

TEST (SlidingMinimum, BitIdenticalToFullScan)
{
    const char* kinds[] = { "random",           "duplicates",     "rising",
                            "falling",          "sawtoothWindow", "sawtoothWindowPlusOne",
                            "falling sawtooth", "constant",       "tiny",
                            "rare dips" };
    // Lengths 1 to 3 cover windows shorter than most patterns; the rest are larger windows.
    for (const int length : { 1, 2, 3, 66, 72, 144 })
        for (const char* kind : kinds)
        {
            ostra::SlidingMinimum queue;
            queue.prepare (length);
            queue.reset (1.0f);
            FullScan scan (length, 1.0f);
            const auto input = signal (kind, length, 20000);
            for (size_t i = 0; i < input.size(); ++i)
            {
                const float expected = scan.push (input[i]);
                const float actual = queue.push (input[i]);
                ASSERT_TRUE (sameBits (actual, expected))
                    << kind << " length " << length << " sample " << i << ": " << actual << " vs " << expected;
            }
        }
}

// Blocks of any size, in place or not, mixed with single pushes: the same
// values as the full scan, sample by sample.
TEST (SlidingMinimum, BlocksMatchFullScan)
{
    const char* kinds[] = { "random", "duplicates", "rising", "falling", "sawtoothWindow", "rare dips" };
    // Sizes are taken in turn through b % 8. The largest, 1000, exactly fills the block and out
    // buffers.
    const int blockSizes[] = { 1, 7, 255, 256, 257, 300, 1000, 3 };
    for (const int length : { 1, 2, 72, 300 })
        for (const char* kind : kinds)
        {
            ostra::SlidingMinimum queue;
            queue.prepare (length);
            queue.reset (1.0f);
            FullScan scan (length, 1.0f);
            const auto input = signal (kind, length, 20000);
            std::vector<float> block (1000), out (1000);
            size_t i = 0;
            for (int b = 0; i < input.size(); ++b)
            {
                // The last block is cut to what is left of the input; for example, 20000 samples
                // in 1000-sample blocks end on a full block.
                const int n = static_cast<int> (
                    std::min<size_t> (static_cast<size_t> (blockSizes[b % 8]), input.size() - i));
                std::copy (input.begin() + static_cast<std::ptrdiff_t> (i),
                           input.begin() + static_cast<std::ptrdiff_t> (i) + n, block.begin());
                const float* result = out.data();
                // Every third block goes through process in place. Otherwise, a one-sample block
                // goes through push and larger blocks go through process into out.
                if (b % 3 == 2)
                {
                    queue.process (block.data(), block.data(), n); // in place
                    result = block.data();
                }
                else if (n == 1)
                    out[0] = queue.push (block[0]);
                else
                    queue.process (block.data(), out.data(), n);
                // i advances only here, so the input position keeps pace with the results that
                // have been checked.
                for (int k = 0; k < n; ++k, ++i)
                {
                    const float expected = scan.push (input[i]);
                    ASSERT_TRUE (sameBits (result[k], expected))
                        << kind << " length " << length << " sample " << i << ": " << result[k] << " vs " << expected;
                }
            }
        }
}

TEST (SlidingMinimum, ResetRefillsWindow)
{
    ostra::SlidingMinimum queue;
    queue.prepare (4);
    queue.reset (1.0f);
    // 0.2 is below the fill of 1.0, so it is the minimum at once.
    EXPECT_EQ (queue.push (0.2f), 0.2f);
    queue.reset (0.7f);
    // The refilled value stays the minimum for a whole window of larger values.
    EXPECT_EQ (queue.push (0.9f), 0.7f);
    EXPECT_EQ (queue.push (0.9f), 0.7f);
    EXPECT_EQ (queue.push (0.9f), 0.7f);
    // The fourth 0.9 overwrites the last slot still holding 0.7, so the minimum rises to 0.9.
    EXPECT_EQ (queue.push (0.9f), 0.9f);
}
} // namespace
