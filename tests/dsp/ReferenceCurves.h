/*
 * Holds double-precision models of the four character curves and a per-channel float model of the
 * clipper. `morph` blends neighbouring curves by index. `ClipperChannel::process` runs one sample
 * through several steps in order: chaos modulation, drive, asymmetry and bias, the morphed curve,
 * harmonics, bit reduction, a clamp and DC removal, and it can also report gain reduction. The
 * phases, seed, countdown, held and smoothed values, and the DC tracker all carry over between
 * calls, so each channel needs its own instance fed samples in order.
 */
#pragma once

// Straightforward models of the character curves and the clipper, written
// from their formulas with the library's tanh and sin, for comparing the
// optimised stages against.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace reference
{
inline double clean (double x, double s)
{
    const double t = 1.0 - 0.85 * s;
    // Below the knee t the curve is linear; above it, tanh bends the excess toward 1. With s = 1,
    // t = 0.15. With s = 0, t = 1 and the max guards the division.
    if (std::abs (x) <= t)
        return x;
    const double y = t + (1.0 - t) * std::tanh ((std::abs (x) - t) / std::max (1.0 - t, 0.000001));
    return x < 0 ? -y : y;
}

inline double warm (double x, double s)
{
    const double w = 1.3 + 1.2 * s;
    // Dividing by tanh(w) maps x = 1 to exactly 1; the clamp bounds inputs beyond 1.
    return std::clamp (std::tanh (w * x) / std::tanh (w), -1.0, 1.0);
}

inline double analog (double x, double s)
{
    const double k = 1.6 + 1.4 * s;
    // Positive input is pushed 1.15 times and negative 0.85 times, so the two halves differ.
    const double a = x >= 0 ? 1.15 : 0.85;
    return std::clamp (std::tanh (a * k * x) / std::tanh (k), -1.0, 1.0);
}

inline double fold (double x, double s)
{
    // With s = 1 this is sin(pi x / 2), reaching 1 at x = 1. Lower s raises the frequency, so
    // large inputs fold back down.
    return std::sin ((1.0 + 1.6 * (1.0 - s)) * (M_PI / 2.0) * x);
}

inline double curve (int n, double x, double s)
{
    switch (n)
    {
        case 0: return clean (x, s);
        case 1: return warm (x, s);
        case 2: return analog (x, s);
        default: return fold (x, s);
    }
}

inline double morph (double x, double m, double s)
{
    const double p = 3.0 * std::clamp (m, 0.0, 1.0);
    // For example, m = 0.5 gives p = 1.5, n = 1, f = 0.5, an even mix of warm and analog. For m =
    // 1, the min caps n at 2 with f = 1, which gives pure fold.
    const int n = std::min (static_cast<int> (p), 2);
    const double f = p - n;
    return curve (n, x, s) * (1.0 - f) + curve (n + 1, x, s) * f;
}

struct ClipperSettings
{
    float ceiling = 1, drive = 1, softness = 0, morph = 0, color = 0, asymmetry = 0, harmonics = 0, bias = 0, chaos = 0;
};

// One channel of the clipper in 32-bit floats (the phases and random state
// are floats, so their rounding is part of the behaviour).
struct ClipperChannel
{
    double rate;
    float phase1, phase2, smoothed = 0, held = 0, dc = 0;
    int countdown = 0;
    std::uint32_t seed;
    bool bitReduction = true; // lets a test switch step 6 off to show it matters

    ClipperChannel (double r, int channel)
        : rate (r), phase1 (channel == 0 ? 0.0f : static_cast<float> (2 * M_PI / 3)),
          phase2 (channel == 0 ? 0.0f : static_cast<float> (2 * M_PI / 5)), seed (channel == 0 ? 22222u : 8675309u)
    {}

    static float onePole (double f, double r)
    {
        // The frequency is capped at max(0.49 r, 2). At f = 4 and r = 48000 the coefficient is
        // about 5.2e-4.
        f = std::min (std::max (0.49 * r, 2.0), f);
        return static_cast<float> (std::clamp (1.0 - std::exp (-2 * M_PI * f / r), 0.0, 1.0));
    }

    float process (float x, const ClipperSettings& s, float* gr = nullptr, float* driven = nullptr)
    {
        const float c = std::max (s.ceiling, 0.000001f);
        float g = 1, p = 0, q = 0, b = 0;
        const float A = s.chaos;
        if (A > 0)
        {
            phase1 += static_cast<float> (2 * M_PI * 0.37 / rate);
            if (phase1 > 6.2831855f)
                phase1 -= 6.2831855f;
            phase2 += static_cast<float> (2 * M_PI * 1.9 / rate);
            if (phase2 > 6.2831855f)
                phase2 -= 6.2831855f;
            const int h = countdown;
            countdown = h - 1;
            // When the countdown runs out, one step of the linear congruential generator picks a
            // new held value in about -1 to 1. It also sets a countdown of 0.4 to 1.2 seconds of
            // samples.
            if (h < 2)
            {
                seed = seed * 1664525u + 1013904223u;
                held = static_cast<float> ((seed >> 16) / 32767.5 - 1.0);
                countdown = static_cast<int> (((((seed >> 8) & 255) * 0.8 / 255) + 0.4) * rate);
            }
            smoothed += (held - smoothed) * onePole (4.0, rate);
            const float L = 0.2f * smoothed + 0.55f * std::sin (phase1) + 0.25f * std::sin (phase2);
            g = std::clamp (1 + 0.45f * A * L, 0.4f, 1.8f);
            p = std::clamp (0.35f * A * std::sin (0.5f * phase1 + 1.1f), -0.5f, 0.5f);
            q = std::clamp (0.3f * A * (0.5f * L + 0.5f), 0.0f, 0.4f);
            // Bit reduction only engages for chaos above 0.5.
            b = A > 0.5f ? std::clamp (2 * (A - 0.5f) * (0.85f + 0.15f * L), 0.0f, 1.0f) : 0.0f;
        }
        const float d = x * s.drive * (1 + 0.8f * s.color) * g;
        if (driven)
            *driven = d;
        const float u = d / c;
        const float a = std::clamp (p + s.asymmetry, -1.0f, 1.0f);
        // With a = 1, positive input is scaled by 1.6 and negative by 0.4.
        float v = u >= 0 ? u * (1 + 0.6f * a) : u * (1 - 0.6f * a);
        v += 0.25f * s.bias;
        float y = static_cast<float> (morph (v, std::clamp (s.morph + q, 0.0f, 1.0f), s.softness));
        if (s.harmonics > 0)
            y = y + 0.5f * s.harmonics * (0.55f * y * std::abs (y) + 0.45f * y * y * y - y);
        if (b > 0 && bitReduction)
        {
            // For example, b = 1 gives steps of about 0.25. The small constant keeps the step
            // nonzero when b is small.
            const float step = 0.25f * b * b * b + 0.0000305f;
            y = step * std::round (y / step);
        }
        y = std::clamp (y, -1.0f, 1.0f);
        // The DC tracker follows the curve only when the shaping can leave DC
        // (Clean and Warm are odd curves); otherwise it settles at 0.
        const bool oddCurves = 3.0f * std::clamp (s.morph, 0.0f, 1.0f) <= 1.0f;
        const bool leavesDc = A > 0 || s.asymmetry != 0 || s.bias != 0 || s.harmonics > 0 || ! oddCurves;
        dc += ((leavesDc ? y : 0.0f) - dc) * onePole (5.0, rate);
        const float out = c * (y - dc) / (std::abs (dc) + 1);
        // Gain reduction: what the curve took off, before the DC removal.
        const float shaped = c * y;
        if (gr)
            *gr = (std::abs (d) > std::abs (shaped) && std::abs (shaped) > 0.0000001f)
                ? 20.0f * std::log10 (std::abs (d) / std::abs (shaped))
                : 0.0f;
        return out;
    }
};
} // namespace reference
