// The inner loops of the half-band resampling stages, in one version per
// instruction set, and the choice between them at run time.
#pragma once

namespace ostra
{
// Instruction sets the half-band loops are built for. The portable loops are
// plain C++ for any processor; SSE2 is every x86-64 processor's baseline;
// AVX2 with FMA is used only where the processor reports both.
enum class SimdPath
{
    portable,
    sse2,
    avx2Fma
};

// A half-band filter of order 4 * (numTaps - 1) + 2 has numTaps distinct
// non-zero taps besides its centre tap, and its window spans 2 * numTaps
// inputs at the lower rate. `window` points at the oldest input of the first
// output's window; the windows of the following outputs start one input
// later each. Outputs are summed in tap order as
//   sum over m of (window[j + m] + window[j + 2 * numTaps - 1 - m]) * taps[m].
// The loops may read up to 15 floats past the last window.
struct HalfBandKernels
{
    // 2x up: out[2j] is output j's sum, out[2j + 1] is window[j + numTaps]
    // (the centre tap's phase: the input, delayed). 2 * count values.
    void (*up) (const float* window, const float* taps, int numTaps, int count, float* out) noexcept;

    // 2x down: out[j] is output j's sum over the even inputs in `window`,
    // plus delayedOdd[j] * centre. count values.
    void (*down) (const float* window, const float* delayedOdd, const float* taps, int numTaps, float centre, int count,
                  float* out) noexcept;
};

// Whether this build has the loops for `path` and this processor runs them.
bool isSimdPathAvailable (SimdPath path) noexcept;

// The widest path available here.
SimdPath widestSimdPath() noexcept;

// The loops for `path`; the portable ones when it is not available.
const HalfBandKernels& halfBandKernels (SimdPath path) noexcept;

// One entry per build of the loops; nullptr where this build lacks it (for
// example SSE2 and AVX2 off x86-64).
const HalfBandKernels* portableHalfBandKernels() noexcept;
const HalfBandKernels* sse2HalfBandKernels() noexcept;
const HalfBandKernels* avx2FmaHalfBandKernels() noexcept;
} // namespace ostra
