// The clipper's block routine built for AVX2: eight samples per register.
// No FMA, so every operation rounds as in the baseline build. Built into
// every x86-64 binary with the instruction set named on each function; the
// dispatcher calls it only on processors that report AVX2 (and FMA, with
// which the other wide loops are chosen).
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define OSTRA_KERNEL_TARGET __attribute__ ((target ("avx2")))
#include "DSP/ClipperBlockBody.h"

namespace ostra
{
ClipBlockKernel avx2ClipBlockKernel() noexcept
{
    return &runClipBlock;
}
} // namespace ostra

#else
#include "DSP/ClipperKernels.h"

namespace ostra
{
ClipBlockKernel avx2ClipBlockKernel() noexcept
{
    return nullptr;
}
} // namespace ostra

#endif
