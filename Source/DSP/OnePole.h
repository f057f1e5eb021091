#pragma once

#include <algorithm>
#include <cmath>

namespace ostra
{
// Coefficient of a one-pole smoother (y += (x - y) * c) with corner frequency
// `hz` at `sampleRate`. The frequency is kept below Nyquist (at most
// max(0.49 * rate, 2) Hz) so the filter stays stable at any rate; with
// `atLeastOneHz` a corner below 1 Hz counts as 1 Hz.
inline float onePoleCoefficient (double hz, double sampleRate, bool atLeastOneHz = false) noexcept
{
    double f = std::min (hz, std::max (0.49 * sampleRate, 2.0));
    if (atLeastOneHz && hz < 1.0)
        f = 1.0;
    const double c = 1.0 - std::exp (-2.0 * 3.14159265358979323846 * f / sampleRate);
    return static_cast<float> (std::clamp (c, 0.0, 1.0));
}
} // namespace ostra
