// The true-peak loops built for AVX2: eight values per register. No FMA, so
// every operation rounds as in the baseline build. Built into every x86-64
// binary with the instruction set named on each function; the dispatcher
// calls them only on processors that report AVX2 (and FMA, with which the
// other wide loops are chosen).
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define OSTRA_KERNEL_TARGET __attribute__ ((target ("avx2")))
#include "DSP/TruePeakKernelBody.h"

namespace ostra
{
const TruePeakKernels* avx2TruePeakKernels() noexcept
{
    return &truePeakLoops;
}
} // namespace ostra

#else
#include "DSP/TruePeakKernels.h"

namespace ostra
{
const TruePeakKernels* avx2TruePeakKernels() noexcept
{
    return nullptr;
}
} // namespace ostra

#endif
