// The true-peak stage's per-sample loops written once; TruePeakKernels.cpp
// builds them for the baseline instruction set and TruePeakKernelsAvx2.cpp
// for AVX2 (without FMA: every operation rounds as in the baseline, so both
// give the same values bit for bit). Everything here has internal linkage,
// so no instruction set's copy of a function can stand in for another's.
#pragma once

#include "DSP/TruePeakKernels.h"
#include "DSP/TruePeakMeter.h"

#include <algorithm>
#include <cmath>

#ifndef OSTRA_KERNEL_TARGET
#define OSTRA_KERNEL_TARGET
#endif

namespace ostra
{
namespace
{
constexpr int taps = bs1770History + 1;

// ITU-R BS.1770 Annex 2: the interpolator's phases 0 and 1; phase 3 is phase
// 0 reversed and phase 2 is phase 1 reversed. Tap k weighs the sample k
// places before the newest.
constexpr float phase0[taps] = { 0.0017089843750f,  0.0109863281250f,  -0.0196533203125f, 0.0332031250000f,
                                 -0.0594482421875f, 0.1373291015625f,  0.9721679687500f,  -0.1022949218750f,
                                 0.0476074218750f,  -0.0266113281250f, 0.0148925781250f,  -0.0083007812500f };
constexpr float phase1[taps] = { -0.0291748046875f, 0.0292968750000f,  -0.0517578125000f, 0.0891113281250f,
                                 -0.1665039062500f, 0.4650878906250f,  0.7797851562500f,  -0.2003173828125f,
                                 0.1015625000000f,  -0.0582275390625f, 0.0330810546875f,  -0.0189208984375f };

// Phase 3 mirrors phase 0 and phase 2 mirrors phase 1, so with u_k the
// sample k places before the newest, S_k = u_k + u_(11-k) and
// D_k = u_k - u_(11-k), the mirrored pair sums to sum_k (p[k] + p[11-k]) S_k
// and differs by sum_k (p[k] - p[11-k]) D_k over k < 6; the larger magnitude
// of the pair is half the sum of those two magnitudes. Half the products.
struct MirroredTaps
{
    float sum[taps / 2], difference[taps / 2];

    constexpr explicit MirroredTaps (const float (&p)[taps]) : sum {}, difference {}
    {
        for (int k = 0; k < taps / 2; ++k)
        {
            sum[k] = 0.5f * (p[k] + p[taps - 1 - k]);
            difference[k] = 0.5f * (p[k] - p[taps - 1 - k]);
        }
    }
};

constexpr MirroredTaps outer (phase0), inner (phase1);
OSTRA_KERNEL_TARGET void bs1770LevelsLoop (const float* line, float* levels, int n) noexcept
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
        const auto dot = [&] (const float (&t)[taps / 2], float a0, float a1, float a2, float a3, float a4,
                              float a5) noexcept {
            return t[0] * a0 + t[1] * a1 + t[2] * a2 + t[3] * a3 + t[4] * a4 + t[5] * a5;
        };
        const float outerPair = std::fabs (dot (outer.sum, s0, s1, s2, s3, s4, s5))
            + std::fabs (dot (outer.difference, d0, d1, d2, d3, d4, d5));
        const float innerPair = std::fabs (dot (inner.sum, s0, s1, s2, s3, s4, s5))
            + std::fabs (dot (inner.difference, d0, d1, d2, d3, d4, d5));
        levels[i] = std::max (outerPair, innerPair);
    }
}

// 1 / cos (pi / 8): the most that a band-limited peak can stand above the
// larger of two neighbouring points of a 4x copy.
constexpr float largestOvershoot = 1.0824f;

// The peak of the waveform around a point of a 4x copy with magnitude b,
// from the magnitudes a and c of its neighbours: the vertex of the parabola
// through the three when b is the largest, else b.
OSTRA_KERNEL_TARGET inline float peakAround (float a, float b, float c) noexcept
{
    const float curvature = 2.0f * b - a - c;
    const float d = a - c;
    const float vertex = b + d * d / (8.0f * curvature);
    const bool crest = (b >= a) & (b >= c) & (curvature > 0.0f);
    return crest ? std::min (vertex, b * largestOvershoot) : b;
}

OSTRA_KERNEL_TARGET void pointLevelsLoop (const float* p, float* scratch, float* level, int n) noexcept
{
    const int points = 4 * n + 2;
    float* m = scratch;
    for (int j = 0; j < points; ++j)
        m[j] = std::fabs (p[j]);
    float* e = m + points;
    for (int j = 0; j < 4 * n; ++j)
        e[j] = peakAround (m[j], m[j + 1], m[j + 2]);
    for (int i = 0; i < n; ++i)
    {
        const float* q = e + 4 * i;
        level[i] = std::max (std::max (q[0], q[1]), std::max (q[2], q[3]));
    }
}

OSTRA_KERNEL_TARGET void topBandMarginLoop (const float* x, const float* taps, float margin, float* b, float* level,
                                            int n) noexcept
{
    // |b| for samples -hold .. n + reach - 1, four tap pairs at a time.
    static_assert (topBandHalfLength % 4 == 0, "tap pairs come in fours");
    const int count = n + topBandHold + topBandReach;
    const float* c = x - topBandHold;
    for (int t = 0; t < count; ++t)
        b[t] = taps[0] * c[t];
    for (int k = 1; k <= topBandHalfLength; k += 4)
    {
        const float t0 = taps[k], t1 = taps[k + 1], t2 = taps[k + 2], t3 = taps[k + 3];
        for (int t = 0; t < count; ++t)
            b[t] += t0 * (c[t - k] + c[t + k]) + t1 * (c[t - k - 1] + c[t + k + 1]) + t2 * (c[t - k - 2] + c[t + k + 2])
                + t3 * (c[t - k - 3] + c[t + k + 3]);
    }
    for (int t = 0; t < count; ++t)
        b[t] = std::fabs (b[t]);

    // The largest over the window: spans of 2, 4, .. 64 by doubling, then
    // two overlapping spans of 64.
    constexpr int window = topBandHold + topBandReach + 1;
    constexpr int span = 64;
    static_assert (window > span && window <= 2 * span, "two spans cover the window");
    for (int s = 1; s < span; s *= 2)
        for (int t = 0; t + s < count; ++t)
            b[t] = std::max (b[t], b[t + s]);
    for (int i = 0; i < n; ++i)
        level[i] += margin * std::max (b[i], b[i + window - span]);
}

constexpr TruePeakKernels truePeakLoops { &bs1770LevelsLoop, &pointLevelsLoop, &topBandMarginLoop };
} // namespace
} // namespace ostra
