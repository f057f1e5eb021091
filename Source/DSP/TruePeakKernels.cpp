// The true-peak loops for the baseline instruction set, and the choice
// between the builds.
#include "DSP/TruePeakKernelBody.h"

namespace ostra
{
const TruePeakKernels* baselineTruePeakKernels() noexcept
{
    return &truePeakLoops;
}

const TruePeakKernels& truePeakKernels (SimdPath path) noexcept
{
    const auto* wide = avx2TruePeakKernels();
    return path == SimdPath::avx2Fma && wide != nullptr && isSimdPathAvailable (path) ? *wide : truePeakLoops;
}
} // namespace ostra
