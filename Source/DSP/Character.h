#pragma once

#include "DSP/FastTanh.h"

#include <cmath>

namespace ostra
{
// The clipper's static transfer curve: four named curves (Clean, Warm,
// Analog, Fold) blended along one morph control. Works in ceiling units, so
// 1 is the ceiling. Pure functions, no state.
struct Character
{
    // Everything about the curves that depends on the shape argument alone.
    // Building it once per block keeps tanh(w), tanh(k) and the knee out of
    // the per-sample path.
    struct Shape
    {
        explicit Shape (float shape) noexcept;

        float knee;       // Clean: linear up to this magnitude
        float kneeRange;  // Clean: 1 - knee, the room left above the knee
        float kneeScale;  // Clean: max(1 - knee, 1e-6), the tanh argument's divisor
        float warmGain;   // Warm: w
        float warmNorm;   // Warm: tanh(w)
        float analogGain; // Analog: k
        float analogNorm; // Analog: tanh(k)
        float foldGain;   // Fold: (1 + 1.6 (1 - s)) * pi/2
    };

    // Where a morph position (0..1, clamped) falls: curve `first` (0 Clean,
    // 1 Warm, 2 Analog, 3 Fold) blended towards curve first + 1 by `blend`;
    // with blend exactly 0 the second curve plays no part.
    struct Segment
    {
        explicit Segment (float morph) noexcept;

        int first;
        float blend;
    };

    // y for input x at position `morph` (0..1, clamped) with the given shape
    // (0..1). Only the two curves of the current segment are evaluated.
    static float morph (float x, float morph, float shape) noexcept;
    static float morph (float x, float morph, const Shape& shape) noexcept;

    // Curve `curveIndex` (0..3, as in Segment) over n values; in and out may be
    // the same array.
    static void apply (int curveIndex, const float* in, float* out, int n, const Shape& shape) noexcept;

    // The segment's blend over n values: y[i] = a[i] + (b[i] - a[i]) * blend.
    static void blend (float* a, const float* b, float blend, int n) noexcept;

    // The curves, branch-free so that loops over them vectorise. Clean, Warm
    // and Fold are exactly odd; Analog drives its positive half harder.
    static float clean (float x, const Shape& shape) noexcept
    {
        const float m = std::fabs (x);
        const float y = shape.knee + shape.kneeRange * fastTanh ((m - shape.knee) / shape.kneeScale);
        const float signedY = x < 0.0f ? -y : y;
        return m <= shape.knee ? x : signedY;
    }

    static float warm (float x, const Shape& shape) noexcept
    {
        return clampUnit (fastTanh (shape.warmGain * x) / shape.warmNorm);
    }

    static float analog (float x, const Shape& shape) noexcept
    {
        const float a = x >= 0.0f ? 1.15f : 0.85f;
        return clampUnit (fastTanh (a * shape.analogGain * x) / shape.analogNorm);
    }

    static float fold (float x, const Shape& shape) noexcept { return std::sin (shape.foldGain * x); }

private:
    // v limited to [-1, 1]; NaN gives -1. Two plain selects, so the
    // compiler can use max and min instructions.
    static float clampUnit (float v) noexcept
    {
        const float above = v > -1.0f ? v : -1.0f;
        return above < 1.0f ? above : 1.0f;
    }
};
} // namespace ostra
