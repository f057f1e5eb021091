// The clipper's gain-reduction reading, which feeds the clip meter, the Clip
// Target and the drive learn, for every curve including the folding ones.

#include "DSP/Clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace
{
using ostra::Clipper;

// Sines driven 0 to 12 dB over the ceiling at morph 0 (Clean), 50 % (between
// Warm and Analog), 85 % (Analog folding over into Fold) and 100 % (Fold),
// in 512-sample blocks at 1x and 4x: each block reads at least the drive
// over the ceiling (its output peaks cannot pass the ceiling) and at most
// 1 dB more. Where the curve does not fold, the reading is the largest
// reduction of any one sample (what it always was).
TEST (ClipReading, StaysNearTheDriveOverTheCeilingForEveryCurve)
{
    const double rate = 48000.0;
    const float ceiling = std::pow (10.0f, -1.0f / 20.0f);
    const float overs[] = { 0.0f, 1.9f, 3.0f, 6.0f, 9.0f, 12.0f };
    const float morphs[] = { 0.0f, 0.5f, 0.85f, 1.0f };

    for (const int factor : { 1, 4 })
    {
        std::printf ("clip reading at %dx (per-sample reading in brackets) by drive over the ceiling\n", factor);
        for (const float morph : morphs)
        {
            std::string row = "  morph " + std::to_string ((int) (morph * 100)) + " %:";
            for (const float over : overs)
            {
                SCOPED_TRACE ("factor " + std::to_string (factor) + ", morph " + std::to_string (morph) + ", "
                              + std::to_string (over) + " dB over");
                Clipper::Settings s;
                s.ceiling = ceiling;
                s.softness = 0.25f;
                s.morph = morph;
                const float peak = ceiling * std::pow (10.0f, over / 20.0f);

                Clipper clipper, perSample;
                clipper.prepare (rate * factor);
                perSample.prepare (rate * factor);
                const int n = 512 * factor;
                std::vector<float> ramp (512, 1.0f), x ((size_t) n);
                float largest = 0.0f, largestPerSample = 0.0f;
                for (int block = 0; block < 10; ++block)
                {
                    float perSampleMax = 0.0f;
                    for (int i = 0; i < n; ++i)
                    {
                        const double t = (double) (block * n + i) / (rate * factor);
                        x[(size_t) i] = peak * (float) std::sin (2.0 * M_PI * 997.0 * t);
                        float gr;
                        perSample.process (0, x[(size_t) i], s, gr, nullptr);
                        perSampleMax = std::max (perSampleMax, gr);
                    }
                    float* channels[] = { x.data() };
                    float reading = 0.0f;
                    ostra::clipBlock (clipper, channels, 1, n, factor, s, ramp.data(), 0.0f, &reading);

                    EXPECT_GE (reading, over - 0.01f) << block;
                    EXPECT_LE (reading, over + 1.0f) << block;
                    if (morph <= 2.0f / 3.0f)
                    {
                        EXPECT_NEAR (reading, perSampleMax, 0.1f) << block;
                    }
                    largest = std::max (largest, reading);
                    largestPerSample = std::max (largestPerSample, perSampleMax);
                }
                char cell[64];
                std::snprintf (cell, sizeof cell, " %5.2f (%6.2f)", largest, largestPerSample);
                row += cell;
            }
            std::printf ("%s\n", row.c_str());
        }
    }
}

// Whatever arrives, the reading is a finite number of dB, so that the Clip
// Target and the drive learn that add it up stay finite.
TEST (ClipReading, IsFiniteForAnyInput)
{
    const float values[] = { std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1.0e32f,
                             3.0e38f,
                             1.0e-40f };
    for (const float chaos : { 0.0f, 0.8f })
        for (const float value : values)
        {
            Clipper::Settings s;
            s.morph = 1.0f;
            s.chaos = chaos;
            s.drive = 4.0f;
            Clipper clipper;
            clipper.prepare (48000.0);
            std::vector<float> l (256, 0.5f), r (256, value), ramp (256, 4.0f);
            float* channels[] = { l.data(), r.data() };
            float reading[2] = { 0.0f, 0.0f };
            ostra::clipBlock (clipper, channels, 2, 256, 1, s, ramp.data(), 1.0f, reading);
            EXPECT_TRUE (std::isfinite (reading[0]) && std::isfinite (reading[1])) << value << " chaos " << chaos;
            EXPECT_LE (reading[1], 120.0f) << value;
            for (const float v : l)
                ASSERT_TRUE (std::isfinite (v)) << value;
            for (const float v : r)
                ASSERT_TRUE (std::isfinite (v)) << value;
        }
}
} // namespace
