#pragma once

#include <algorithm>
#include <cmath>

namespace ostra
{
// 10^(dB/20), with -100 dB or less meaning silence.
inline float decibelsToGain (float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
}

// A linear peak as a meter shows it: 20·log10(peak), floored at -100 dB.
inline float meterDecibels (float peak) noexcept
{
    return peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}
} // namespace ostra
