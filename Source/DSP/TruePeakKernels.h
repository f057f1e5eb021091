// The true-peak stage's per-sample loops, in one build per instruction set,
// and the choice between them at run time.
#pragma once

#include "DSP/HalfBandKernels.h"

namespace ostra
{
// The band-pass that picks out the top of the band for the detector's
// margin: taps either side of the centre, and how far after and before a
// sample its envelope is taken (a partial near the Nyquist frequency shows
// in the samples as a slow beat, which the longer look back spans).
inline constexpr int topBandHalfLength = 24;
inline constexpr int topBandReach = 24;
inline constexpr int topBandHold = 96;

struct TruePeakKernels
{
    // The BS.1770 levels of n new samples (see bs1770Levels in
    // TruePeakMeter.h).
    void (*bs1770Levels) (const float* line, float* levels, int n) noexcept;

    // The levels of n input samples from their four points of a 4x copy:
    // points[1 + 4i .. 4 + 4i] are sample i's points, with one more point
    // before the first and after the last (4n + 2 in all). levels[i] is the
    // largest estimate of the waveform's peak around any of the four (the
    // vertex of the parabola through a point and its neighbours, at a
    // crest). scratch has room for 8n + 2 floats.
    void (*pointLevels) (const float* points, float* scratch, float* levels, int n) noexcept;

    // Adds margin times the envelope of the top of the band around each of
    // n samples to its level: with b the band-passed signal (taps[0] the
    // centre tap, taps[k] the pair k either side), levels[i] grows by
    // margin * max |b| over samples i - topBandHold .. i + topBandReach.
    // x points at sample 0 and is read from topBandHold +
    // topBandHalfLength samples before it to topBandReach +
    // topBandHalfLength after sample n - 1. scratch has room for n +
    // topBandHold + topBandReach floats.
    void (*addTopBandMargin) (const float* x, const float* taps, float margin, float* scratch, float* levels,
                              int n) noexcept;
};

// The loops for `path`: the baseline build for the portable and SSE2 paths
// (and wherever a wider one is not available), the AVX2 build (without FMA)
// for the widest. All give the same values bit for bit.
const TruePeakKernels& truePeakKernels (SimdPath path) noexcept;

// One entry per build; nullptr where this build lacks it.
const TruePeakKernels* baselineTruePeakKernels() noexcept;
const TruePeakKernels* avx2TruePeakKernels() noexcept;
} // namespace ostra
