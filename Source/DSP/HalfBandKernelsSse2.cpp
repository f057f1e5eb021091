// The half-band loops with SSE2, which every x86-64 processor has: four
// outputs per register, multiply and add rounded separately.
#include "DSP/HalfBandKernelBody.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace ostra
{
namespace
{
struct Sse2Ops
{
    using V = __m128;
    static constexpr int width = 4;

    static V load (const float* p) noexcept { return _mm_loadu_ps (p); }
    static V set1 (float x) noexcept { return _mm_set1_ps (x); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static V madd (V a, V b, V c) noexcept { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    static void store (float* p, V a) noexcept { _mm_storeu_ps (p, a); }

    static void storeInterleaved (float* p, V even, V odd) noexcept
    {
        _mm_storeu_ps (p, _mm_unpacklo_ps (even, odd));
        _mm_storeu_ps (p + 4, _mm_unpackhi_ps (even, odd));
    }
};
} // namespace

const HalfBandKernels* sse2HalfBandKernels() noexcept
{
    return &HalfBandLoops<Sse2Ops>::kernels;
}
} // namespace ostra

#else

namespace ostra
{
const HalfBandKernels* sse2HalfBandKernels() noexcept
{
    return nullptr;
}
} // namespace ostra

#endif
