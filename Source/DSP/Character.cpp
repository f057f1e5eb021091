#include "DSP/Character.h"

#include "DSP/FastTanh.h"

#include <cmath>

namespace ostra
{
namespace
{
constexpr float halfPi = 1.57079632679489661923f;

inline float clampUnit (float v) noexcept
{
    return v > -1.0f ? (v < 1.0f ? v : 1.0f) : -1.0f;
}

// Curve n of the morph sequence: 0 Clean, 1 Warm, 2 Analog, 3 Fold.
inline float curve (int n, float x, const Character::Shape& s) noexcept
{
    switch (n)
    {
        case 0:  return Character::clean (x, s);
        case 1:  return Character::warm (x, s);
        case 2:  return Character::analog (x, s);
        default: return Character::fold (x, s);
    }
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

float Character::clean (float x, const Shape& s) noexcept
{
    const float m = std::fabs (x);
    if (m <= s.knee)
        return x;
    const float y = s.knee + s.kneeRange * fastTanh ((m - s.knee) / s.kneeScale);
    return x < 0.0f ? -y : y;
}

float Character::warm (float x, const Shape& s) noexcept
{
    return clampUnit (fastTanh (s.warmGain * x) / s.warmNorm);
}

float Character::analog (float x, const Shape& s) noexcept
{
    // The positive half is driven harder than the negative one.
    const float a = x >= 0.0f ? 1.15f : 0.85f;
    return clampUnit (fastTanh (a * s.analogGain * x) / s.analogNorm);
}

float Character::fold (float x, const Shape& s) noexcept
{
    return std::sin (s.foldGain * x);
}

float Character::morph (float x, float morph, const Shape& shape) noexcept
{
    const float m = morph > 0.0f ? (morph < 1.0f ? morph : 1.0f) : 0.0f;
    const float p = 3.0f * m;
    int n = static_cast<int> (p);
    if (n > 2)
        n = 2;
    const float f = p - static_cast<float> (n);

    const float a = curve (n, x, shape);
    if (f == 0.0f)
        return a;
    const float b = curve (n + 1, x, shape);
    return a + (b - a) * f;
}

float Character::morph (float x, float morph, float shape) noexcept
{
    return Character::morph (x, morph, Shape (shape));
}
} // namespace ostra
