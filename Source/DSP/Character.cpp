#include "DSP/Character.h"

#include "DSP/FastTanh.h"

#include <cmath>

namespace ostra
{
namespace
{
constexpr float halfPi = 1.57079632679489661923f;

// Curve n of the morph sequence: 0 Clean, 1 Warm, 2 Analog, 3 Fold.
inline float curve (int n, float x, const Character::Shape& s) noexcept
{
    switch (n)
    {
        case 0: return Character::clean (x, s);
        case 1: return Character::warm (x, s);
        case 2: return Character::analog (x, s);
        default: return Character::fold (x, s);
    }
}

template <typename Curve>
inline void applyEach (Curve curveAt, const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = curveAt (in[i]);
}
} // namespace

Character::Shape::Shape (float shape) noexcept
{
    knee = 1.0f - 0.85f * shape;
    kneeRange = 1.0f - knee;
    kneeScale = kneeRange > 0.000001f ? kneeRange : 0.000001f;
    warmGain = 1.3f + 1.2f * shape;
    // The same tanh as the curves use, so Warm meets ±1 exactly at x = ±1.
    warmNorm = fastTanh (warmGain);
    analogGain = 1.6f + 1.4f * shape;
    analogNorm = fastTanh (analogGain);
    foldGain = (1.0f + 1.6f * (1.0f - shape)) * halfPi;
}

Character::Segment::Segment (float morph) noexcept
{
    const float m = morph > 0.0f ? (morph < 1.0f ? morph : 1.0f) : 0.0f;
    const float p = 3.0f * m;
    first = static_cast<int> (p);
    if (first > 2)
        first = 2;
    blend = p - static_cast<float> (first);
}

float Character::morph (float x, float morph, const Shape& shape) noexcept
{
    const Segment segment (morph);
    const float a = curve (segment.first, x, shape);
    if (segment.blend == 0.0f)
        return a;
    const float b = curve (segment.first + 1, x, shape);
    return a + (b - a) * segment.blend;
}

float Character::morph (float x, float morph, float shape) noexcept
{
    return Character::morph (x, morph, Shape (shape));
}

void Character::apply (int curveIndex, const float* in, float* out, int count, const Shape& shape) noexcept
{
    // One loop per curve, so each loop body is free of the curve choice; a
    // local copy of the shape cannot alias the output.
    const Shape s = shape;
    switch (curveIndex)
    {
        case 0: applyEach ([s] (float x) noexcept { return clean (x, s); }, in, out, count); break;
        case 1: applyEach ([s] (float x) noexcept { return warm (x, s); }, in, out, count); break;
        case 2: applyEach ([s] (float x) noexcept { return analog (x, s); }, in, out, count); break;
        default: applyEach ([s] (float x) noexcept { return fold (x, s); }, in, out, count); break;
    }
}

void Character::blend (float* a, const float* b, float f, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        a[i] = a[i] + (b[i] - a[i]) * f;
}
} // namespace ostra
