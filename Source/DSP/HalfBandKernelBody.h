// The half-band loops written once over a small set of vector operations;
// each HalfBandKernels*.cpp instantiates them with its own instruction set.
// Only those files include this header: everything here has internal
// linkage, so no instruction set's copy of a function can stand in for
// another's.
//
// Ops provides: a vector type V of `width` floats; load (unaligned), set1,
// add, mul, madd (a * b + c, fused or not), store (unaligned) and
// storeInterleaved (even[0], odd[0], even[1], odd[1], ...: 2 * width floats,
// unaligned).
// Each Ops function and each loop carries OSTRA_KERNEL_TARGET, the
// instruction set its file is built for.
#pragma once

#include "DSP/HalfBandKernels.h"

#ifndef OSTRA_KERNEL_TARGET
#define OSTRA_KERNEL_TARGET
#endif

namespace ostra
{
namespace
{
// Several outputs are computed side by side: a vector holds `width`
// consecutive outputs, and four vectors share each broadcast tap. Every
// output still adds its terms in tap order, one product at a time.
template <class Ops>
struct HalfBandLoops
{
    using V = typename Ops::V;
    static constexpr int width = Ops::width;

    OSTRA_KERNEL_TARGET static V sumOne (const float* a, const float* b, const float* taps, int numTaps) noexcept
    {
        V s = Ops::mul (Ops::add (Ops::load (a), Ops::load (b)), Ops::set1 (taps[0]));
        for (int m = 1; m < numTaps; ++m)
            s = Ops::madd (Ops::add (Ops::load (a + m), Ops::load (b - m)), Ops::set1 (taps[m]), s);
        return s;
    }

    // Four vectors of outputs from a (the first window) and b (the mirror
    // end of it): s[u] covers outputs u * width .. (u + 1) * width - 1.
    OSTRA_KERNEL_TARGET static void sumFour (const float* a, const float* b, const float* taps, int numTaps,
                                             V* s) noexcept
    {
        constexpr int w = width;
        V t = Ops::set1 (taps[0]);
        V s0 = Ops::mul (Ops::add (Ops::load (a), Ops::load (b)), t);
        V s1 = Ops::mul (Ops::add (Ops::load (a + w), Ops::load (b + w)), t);
        V s2 = Ops::mul (Ops::add (Ops::load (a + 2 * w), Ops::load (b + 2 * w)), t);
        V s3 = Ops::mul (Ops::add (Ops::load (a + 3 * w), Ops::load (b + 3 * w)), t);
        for (int m = 1; m < numTaps; ++m)
        {
            t = Ops::set1 (taps[m]);
            s0 = Ops::madd (Ops::add (Ops::load (a + m), Ops::load (b - m)), t, s0);
            s1 = Ops::madd (Ops::add (Ops::load (a + w + m), Ops::load (b + w - m)), t, s1);
            s2 = Ops::madd (Ops::add (Ops::load (a + 2 * w + m), Ops::load (b + 2 * w - m)), t, s2);
            s3 = Ops::madd (Ops::add (Ops::load (a + 3 * w + m), Ops::load (b + 3 * w - m)), t, s3);
        }
        s[0] = s0;
        s[1] = s1;
        s[2] = s2;
        s[3] = s3;
    }

    OSTRA_KERNEL_TARGET static void up (const float* window, const float* taps, int numTaps, int count,
                                        float* out) noexcept
    {
        const int mirror = 2 * numTaps - 1;
        int j = 0;
        for (; j + 4 * width <= count; j += 4 * width)
        {
            V s[4];
            sumFour (window + j, window + j + mirror, taps, numTaps, s);
            for (int u = 0; u < 4; ++u)
                Ops::storeInterleaved (out + 2 * (j + u * width), s[u], Ops::load (window + j + u * width + numTaps));
        }
        for (; j < count; j += width)
        {
            const V s = sumOne (window + j, window + j + mirror, taps, numTaps);
            const V odd = Ops::load (window + j + numTaps);
            if (j + width <= count)
            {
                Ops::storeInterleaved (out + 2 * j, s, odd);
            }
            else
            {
                float last[2 * width];
                Ops::storeInterleaved (last, s, odd);
                for (int i = 0; i < 2 * (count - j); ++i)
                    out[2 * j + i] = last[i];
            }
        }
    }

    OSTRA_KERNEL_TARGET static void down (const float* window, const float* delayedOdd, const float* taps, int numTaps,
                                          float centre, int count, float* out) noexcept
    {
        const int mirror = 2 * numTaps - 1;
        const V c = Ops::set1 (centre);
        int j = 0;
        for (; j + 4 * width <= count; j += 4 * width)
        {
            V s[4];
            sumFour (window + j, window + j + mirror, taps, numTaps, s);
            for (int u = 0; u < 4; ++u)
                Ops::store (out + j + u * width, Ops::madd (Ops::load (delayedOdd + j + u * width), c, s[u]));
        }
        for (; j < count; j += width)
        {
            const V s = Ops::madd (Ops::load (delayedOdd + j), c,
                                   sumOne (window + j, window + j + mirror, taps, numTaps));
            if (j + width <= count)
            {
                Ops::store (out + j, s);
            }
            else
            {
                float last[width];
                Ops::store (last, s);
                for (int i = 0; i < count - j; ++i)
                    out[j + i] = last[i];
            }
        }
    }

    static constexpr HalfBandKernels kernels { &up, &down };
};
} // namespace
} // namespace ostra
