#pragma once

#include <cmath>

namespace ostra
{
// tanh for 32-bit floats as an odd rational function (degree 13 over 6),
// several times cheaper than the library call. Its relative error stays
// within a few float ulps (well below 1e-6) over the whole real line; beyond
// |x| = 7.99881 the true value rounds to ±1 in float, and NaN propagates.
// Written without early returns so that loops calling it can be vectorised;
// it is exactly odd: fastTanh (-x) == -fastTanh (x).
inline float fastTanh (float x) noexcept
{
    constexpr float clampAt = 7.99881172180175781f;
    const float xc = x > clampAt ? clampAt : (x < -clampAt ? -clampAt : x);
    const float x2 = xc * xc;

    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * xc;

    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    // Near 0 the rational form loses to plain x.
    return std::fabs (x) < 0.0004f ? x : p / q;
}
} // namespace ostra
