// The half-band loops in plain C++, for any processor: four-float "vectors"
// as arrays, which the compiler maps to the processor's own vectors.
#include "DSP/HalfBandKernelBody.h"

namespace ostra
{
namespace
{
struct PortableOps
{
    static constexpr int width = 4;
    struct V
    {
        float v[width];
    };

    static V load (const float* p) noexcept
    {
        V r;
        for (int i = 0; i < width; ++i)
            r.v[i] = p[i];
        return r;
    }

    static V set1 (float x) noexcept
    {
        V r;
        for (int i = 0; i < width; ++i)
            r.v[i] = x;
        return r;
    }

    static V add (V a, V b) noexcept
    {
        for (int i = 0; i < width; ++i)
            a.v[i] += b.v[i];
        return a;
    }

    static V mul (V a, V b) noexcept
    {
        for (int i = 0; i < width; ++i)
            a.v[i] *= b.v[i];
        return a;
    }

    static V madd (V a, V b, V c) noexcept
    {
        for (int i = 0; i < width; ++i)
            c.v[i] += a.v[i] * b.v[i];
        return c;
    }

    static void store (float* p, V a) noexcept
    {
        for (int i = 0; i < width; ++i)
            p[i] = a.v[i];
    }

    static void storeInterleaved (float* p, V even, V odd) noexcept
    {
        for (int i = 0; i < width; ++i)
        {
            p[2 * i] = even.v[i];
            p[2 * i + 1] = odd.v[i];
        }
    }
};
} // namespace

const HalfBandKernels* portableHalfBandKernels() noexcept
{
    return &HalfBandLoops<PortableOps>::kernels;
}
} // namespace ostra
