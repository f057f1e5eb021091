#include "DSP/TruePeakMeter.h"

#include "ReferenceTruePeak.h"
#include "TestMaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The meter against the tests' own BS.1770 measurement, on material with
// peaks between the samples, in blocks of any size.
TEST (TruePeakMeter, ReadsWhatAnIndependentBs1770MeterReads)
{
    const auto squares = material::square (48000, 0.3, 5000.0, 0.9f);
    const auto drums = material::drums (44100, 0.5, 1.3f);
    for (const auto* m : { &squares, &drums })
        for (const int block : { 1, 7, 256, 300, 1000 })
        {
            ostra::TruePeakMeter meter;
            meter.reset();
            float held = 0.0f;
            const int n = (int) m->size();
            for (int start = 0; start < n; start += block)
            {
                const float* p[2] = { m->left.data() + start, m->right.data() + start };
                meter.process (p, 2, std::min (block, n - start));
                held = std::max (held, meter.takeHeldLevel());
            }
            // The last 6 samples' interpolated points need the samples after them.
            std::vector<float> silence (16, 0.0f);
            const float* p[2] = { silence.data(), silence.data() };
            meter.process (p, 2, 16);
            held = std::max (held, meter.takeHeldLevel());

            const double expected = std::max (reference::bs1770Peak (m->left), reference::bs1770Peak (m->right));
            EXPECT_NEAR (held / expected, 1.0, 1e-5) << block;
        }
    // The squares' edges ring well above their samples: a meter of sample
    // values would read 0.9.
    EXPECT_GT (reference::bs1770Peak (squares.left), 1.05 * 0.9);
}

TEST (TruePeakMeter, TakingClearsAndResetForgets)
{
    ostra::TruePeakMeter meter;
    meter.reset();
    std::vector<float> loud (64, 0.0f);
    loud[30] = 0.8f;
    const float* p[1] = { loud.data() };
    meter.process (p, 1, 64);
    const float held = meter.getHeldLevel();
    EXPECT_NEAR (held, 0.8f * 0.9721679687f, 1e-6f); // the interpolator's largest tap
    EXPECT_EQ (meter.takeHeldLevel(), held);
    EXPECT_EQ (meter.getHeldLevel(), 0.0f);

    // A sample at the end of a block, then a reset: nothing of it is left
    // to come out of the interpolator's history.
    std::vector<float> tail (16, 0.0f);
    tail[15] = 1.0f;
    p[0] = tail.data();
    meter.process (p, 1, 16);
    meter.reset();
    std::vector<float> silence (64, 0.0f);
    p[0] = silence.data();
    meter.process (p, 1, 64);
    EXPECT_EQ (meter.getHeldLevel(), 0.0f);
}
} // namespace
