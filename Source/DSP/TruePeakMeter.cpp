/*
 * Measures the BS.1770 true peak of up to two channels. Each channel's input goes through in
 * chunks of up to chunkLength samples, placed after that channel's kept history. The chosen
 * kernel's 4x interpolator turns each chunk into levels, and the highest level is folded into one
 * held value. The newest bs1770History samples then slide to the front of the line for the next
 * chunk. useSimdPath changes the kernels only on a path the processor supports.
 */
#include "DSP/TruePeakMeter.h"

#include "DSP/BlockMax.h"
#include "DSP/TruePeakKernels.h"

#include <algorithm>
#include <cmath>

namespace ostra
{
void bs1770Levels (const float* line, float* levels, int n) noexcept
{
    // The free function always runs the baseline build, whatever the processor offers.
    baselineTruePeakKernels()->bs1770Levels (line, levels, n);
}

TruePeakMeter::TruePeakMeter() noexcept : simdPath (widestSimdPath()), kernels (&truePeakKernels (simdPath)) {}

bool TruePeakMeter::useSimdPath (SimdPath path) noexcept
{
    if (! isSimdPathAvailable (path))
        return false;
    simdPath = path;
    kernels = &truePeakKernels (path);
    return true;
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
    // Channels past the second are ignored, as lines holds only two.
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
            kernels->bs1770Levels (line, levels, count);
            // One held value serves both channels, so it ends up as the larger of their peaks.
            held = blockMax (levels, count, held);
            // The line holds bs1770History + count samples, so the newest history sits at offset
            // count: for count 256, line[256..267) moves to line[0..11).
            std::copy (line + count, line + count + bs1770History, line);
        }
    }
}
} // namespace ostra
