#include "DSP/BlockMax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// The lane-kept reductions against the plain loops, for lengths around the
// lane counts (where the tail is handled apart) and for a start value that
// wins or loses.
TEST (BlockReductions, MatchThePlainLoops)
{
    std::mt19937 gen (3);
    std::uniform_real_distribution<float> u (-2.0f, 2.0f);
    for (const int n : { 0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 511, 512, 1000 })
    {
        SCOPED_TRACE (n);
        std::vector<float> x (static_cast<size_t> (n));
        for (auto& v : x)
            v = u (gen);
        // The extreme in the last place, where only the tail loop sees it.
        if (n > 0)
            x.back() = n % 2 ? 3.0f : -3.0f;

        for (const float start : { 0.0f, 5.0f, -5.0f })
        {
            float largest = start, smallest = start;
            long double squares = 0;
            for (const float v : x)
            {
                largest = std::max (largest, v);
                smallest = std::min (smallest, v);
                squares += static_cast<long double> (v) * v;
            }
            EXPECT_EQ (ostra::blockMax (x.data(), n, start), largest);
            EXPECT_EQ (ostra::blockMin (x.data(), n, start), smallest);
            EXPECT_NEAR (ostra::sumOfSquares (x.data(), n), static_cast<double> (squares),
                         1e-13 * static_cast<double> (squares));
        }
    }
}
} // namespace
