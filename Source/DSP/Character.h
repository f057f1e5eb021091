#pragma once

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

        float knee;        // Clean: linear up to this magnitude
        float kneeRange;   // Clean: 1 - knee, the room left above the knee
        float kneeScale;   // Clean: max(1 - knee, 1e-6), the tanh argument's divisor
        float warmGain;    // Warm: w
        float warmNorm;    // Warm: tanh(w)
        float analogGain;  // Analog: k
        float analogNorm;  // Analog: tanh(k)
        float foldGain;    // Fold: (1 + 1.6 (1 - s)) * pi/2
    };

    // y for input x at position `morph` (0..1, clamped) with the given shape
    // (0..1). Only the two curves of the current segment are evaluated.
    static float morph (float x, float morph, float shape) noexcept;
    static float morph (float x, float morph, const Shape& shape) noexcept;

    static float clean (float x, const Shape& shape) noexcept;
    static float warm (float x, const Shape& shape) noexcept;
    static float analog (float x, const Shape& shape) noexcept;
    static float fold (float x, const Shape& shape) noexcept;
};
} // namespace ostra
