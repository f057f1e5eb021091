#pragma once

#include "DSP/HalfBandKernels.h"

#include <array>

namespace ostra
{
// The 4x interpolator of ITU-R BS.1770 (Annex 2): for new sample i of a line
// that holds bs1770History earlier samples and then n new ones, levels[i] is
// the largest magnitude of the four interpolated values the standard's
// 48-tap filter yields there. They lie 5.875, 5.625, 5.375 and 5.125 samples
// before sample i. line[0 .. n + bs1770History) is read; levels may not
// overlap it.
inline constexpr int bs1770History = 11;
void bs1770Levels (const float* line, float* levels, int n) noexcept;

// A true-peak meter as BS.1770 defines it: the largest magnitude of the 4x
// interpolated signal, held until read. Up to two channels; no allocation.
struct TruePeakKernels;

class TruePeakMeter
{
public:
    // Picks the widest instruction set the processor runs.
    TruePeakMeter() noexcept;

    // Uses another instruction set (false, and no change, when it is not
    // available). Every set gives the same levels.
    bool useSimdPath (SimdPath path) noexcept;

    // Forgets the signal's history and the held level.
    void reset() noexcept;

    // Measures up to two channels of a block.
    void process (const float* const* channels, int numChannels, int numSamples) noexcept;

    // The highest level since the last take, linear.
    float getHeldLevel() const noexcept { return held; }
    // Returns the held level and clears it.
    float takeHeldLevel() noexcept;

private:
    static constexpr int chunkLength = 256;

    // Per channel: the last bs1770History samples, then room for one chunk.
    std::array<std::array<float, bs1770History + chunkLength>, 2> lines {};
    float held = 0.0f;
    SimdPath simdPath = SimdPath::portable;
    const TruePeakKernels* kernels = nullptr;
};
} // namespace ostra
