#include "DSP/TruePeakMeter.h"

#include "DSP/BlockMax.h"

#include <algorithm>
#include <cmath>

namespace ostra
{
namespace
{
constexpr int taps = bs1770History + 1;

// ITU-R BS.1770 Annex 2: the interpolator's phases 0 and 1; phase 3 is phase
// 0 reversed and phase 2 is phase 1 reversed. Tap k weighs the sample k
// places before the newest.
constexpr float phase0[taps] = { 0.0017089843750f, 0.0109863281250f, -0.0196533203125f, 0.0332031250000f,
                                 -0.0594482421875f, 0.1373291015625f, 0.9721679687500f, -0.1022949218750f,
                                 0.0476074218750f, -0.0266113281250f, 0.0148925781250f, -0.0083007812500f };
constexpr float phase1[taps] = { -0.0291748046875f, 0.0292968750000f, -0.0517578125000f, 0.0891113281250f,
                                 -0.1665039062500f, 0.4650878906250f, 0.7797851562500f, -0.2003173828125f,
                                 0.1015625000000f, -0.0582275390625f, 0.0330810546875f, -0.0189208984375f };

// Phase 3 mirrors phase 0 and phase 2 mirrors phase 1, so with u_k the
// sample k places before the newest, S_k = u_k + u_(11-k) and
// D_k = u_k - u_(11-k), the mirrored pair sums to sum_k (p[k] + p[11-k]) S_k
// and differs by sum_k (p[k] - p[11-k]) D_k over k < 6; the larger magnitude
// of the pair is half the sum of those two magnitudes. Half the products.
struct MirroredTaps
{
    float sum[taps / 2], difference[taps / 2];

    constexpr explicit MirroredTaps (const float (&p)[taps])
        : sum {}, difference {}
    {
        for (int k = 0; k < taps / 2; ++k)
        {
            sum[k] = 0.5f * (p[k] + p[taps - 1 - k]);
            difference[k] = 0.5f * (p[k] - p[taps - 1 - k]);
        }
    }
};

constexpr MirroredTaps outer (phase0), inner (phase1);
} // namespace

void bs1770Levels (const float* line, float* levels, int n) noexcept
{
    // One output at a time with the six pairs written out, so that the loop
    // over the outputs vectorises.
    const float* u = line + bs1770History; // u[i - k]: the sample k places before new sample i
    for (int i = 0; i < n; ++i)
    {
        const float s0 = u[i] + u[i - 11], d0 = u[i] - u[i - 11];
        const float s1 = u[i - 1] + u[i - 10], d1 = u[i - 1] - u[i - 10];
        const float s2 = u[i - 2] + u[i - 9], d2 = u[i - 2] - u[i - 9];
        const float s3 = u[i - 3] + u[i - 8], d3 = u[i - 3] - u[i - 8];
        const float s4 = u[i - 4] + u[i - 7], d4 = u[i - 4] - u[i - 7];
        const float s5 = u[i - 5] + u[i - 6], d5 = u[i - 5] - u[i - 6];
        const auto dot = [&] (const float (&t)[taps / 2], float a0, float a1, float a2, float a3, float a4, float a5) noexcept
        {
            return t[0] * a0 + t[1] * a1 + t[2] * a2 + t[3] * a3 + t[4] * a4 + t[5] * a5;
        };
        const float outerPair = std::fabs (dot (outer.sum, s0, s1, s2, s3, s4, s5))
                                + std::fabs (dot (outer.difference, d0, d1, d2, d3, d4, d5));
        const float innerPair = std::fabs (dot (inner.sum, s0, s1, s2, s3, s4, s5))
                                + std::fabs (dot (inner.difference, d0, d1, d2, d3, d4, d5));
        levels[i] = std::max (outerPair, innerPair);
    }
}

void TruePeakMeter::reset() noexcept
{
    for (auto& line : lines)
        line.fill (0.0f);
    held = 0.0f;
}

float TruePeakMeter::takeHeldLevel() noexcept
{
    const float level = held;
    held = 0.0f;
    return level;
}

void TruePeakMeter::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const int numCh = std::min (numChannels, 2);
    float levels[chunkLength];
    for (int ch = 0; ch < numCh; ++ch)
    {
        float* line = lines[static_cast<size_t> (ch)].data();
        const float* x = channels[ch];
        for (int start = 0; start < numSamples; start += chunkLength)
        {
            const int count = std::min (chunkLength, numSamples - start);
            std::copy (x + start, x + start + count, line + bs1770History);
            bs1770Levels (line, levels, count);
            held = blockMax (levels, count, held);
            std::copy (line + count, line + count + bs1770History, line);
        }
    }
}
} // namespace ostra
