// The half-band loops with AVX2 and FMA: eight outputs per register, each
// product added with one rounding. Built into every x86-64 binary with the
// instruction set named on each function (the rest of the program keeps the
// SSE2 baseline); the dispatcher calls them only on processors that report
// both extensions.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define OSTRA_KERNEL_TARGET __attribute__ ((target ("avx2,fma")))
#define OSTRA_KERNEL_OP __attribute__ ((target ("avx2,fma"), always_inline))
#include "DSP/HalfBandKernelBody.h"

#include <immintrin.h>

namespace ostra
{
namespace
{
struct Avx2FmaOps
{
    using V = __m256;
    static constexpr int width = 8;

    OSTRA_KERNEL_OP static inline V load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    OSTRA_KERNEL_OP static inline V set1 (float x) noexcept { return _mm256_set1_ps (x); }
    OSTRA_KERNEL_OP static inline V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    OSTRA_KERNEL_OP static inline V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    OSTRA_KERNEL_OP static inline V madd (V a, V b, V c) noexcept { return _mm256_fmadd_ps (a, b, c); }
    OSTRA_KERNEL_OP static inline void store (float* p, V a) noexcept { _mm256_storeu_ps (p, a); }

    OSTRA_KERNEL_OP static inline void storeInterleaved (float* p, V even, V odd) noexcept
    {
        // Interleaving works within 128-bit halves: lo holds outputs 0, 1
        // and 4, 5, hi holds 2, 3 and 6, 7.
        const V lo = _mm256_unpacklo_ps (even, odd);
        const V hi = _mm256_unpackhi_ps (even, odd);
        _mm256_storeu_ps (p, _mm256_permute2f128_ps (lo, hi, 0x20));
        _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
    }
};
} // namespace

const HalfBandKernels* avx2FmaHalfBandKernels() noexcept
{
    return &HalfBandLoops<Avx2FmaOps>::kernels;
}
} // namespace ostra

#else
#include "DSP/HalfBandKernels.h"

namespace ostra
{
const HalfBandKernels* avx2FmaHalfBandKernels() noexcept
{
    return nullptr;
}
} // namespace ostra

#endif
