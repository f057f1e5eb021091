// Deterministic stereo test material, generated in code: drums, music-like
// material, a sine sweep, white noise and naive (not band-limited) squares.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace material
{
struct Stereo
{
    std::vector<float> left, right;

    std::size_t size() const { return left.size(); }
};

namespace detail
{
constexpr double twoPi = 6.283185307179586476925;

// A small linear congruential generator: the same numbers on every platform.
struct Noise
{
    std::uint32_t state;
    explicit Noise (std::uint32_t seed) : state (seed) {}
    float next() // -1 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
};

inline Stereo normalised (Stereo s, float peak)
{
    float largest = 0.0f;
    for (const auto* ch : { &s.left, &s.right })
        for (const float v : *ch)
            largest = std::max (largest, std::fabs (v));
    if (largest > 0.0f)
        for (auto* ch : { &s.left, &s.right })
            for (float& v : *ch)
                v *= peak / largest;
    return s;
}

inline Stereo sized (double rate, double seconds)
{
    const auto n = (std::size_t) std::lround (rate * seconds);
    return { std::vector<float> (n), std::vector<float> (n) };
}
} // namespace detail

// Kick on every beat at 120 BPM (a falling 55 Hz thump with a click), snare
// on the off-beats (a noise burst over a 190 Hz body), closed hats on every
// eighth (short bright noise). Sample peak `peak`.
inline Stereo drums (double rate, double seconds, float peak = 1.0f)
{
    using namespace detail;
    auto s = sized (rate, seconds);
    Noise noise (1234);
    float hatState[2] = { 0.0f, 0.0f };
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / rate;
        const double beat = std::fmod (t, 0.5);
        const double offBeat = std::fmod (t + 0.25, 0.5);
        const double eighth = std::fmod (t, 0.125);
        const double kick = std::exp (-beat * 14.0)
                * std::sin (twoPi * (45.0 * beat + 30.0 * (1.0 - std::exp (-beat * 25.0)) / 25.0))
            + 0.3 * std::exp (-beat * 900.0);
        const double snareEnvelope = std::exp (-offBeat * 28.0);
        const double body = std::sin (twoPi * 190.0 * offBeat) * std::exp (-offBeat * 40.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float n = noise.next();
            // A one-pole high-pass of the noise for the hats.
            const float bright = n - hatState[ch];
            hatState[ch] += 0.2f * (n - hatState[ch]);
            const double hats = 0.25 * bright * std::exp (-eighth * 160.0);
            const double snare = snareEnvelope * (0.45 * n) + 0.35 * body;
            (ch == 0 ? s.left : s.right)[i] = (float) (0.9 * kick + (ch == 0 ? 1.0 : 0.85) * snare + hats);
        }
    }
    return normalised (std::move (s), peak);
}

// A stand-in for a mix: a bass line, two sustained partials, a little noise
// and decaying low bursts every quarter second. Sample peak `peak`.
inline Stereo musicLike (double rate, double seconds, float peak = 1.0f)
{
    using namespace detail;
    auto s = sized (rate, seconds);
    Noise noise (777);
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / rate;
        const double sinceHit = std::fmod (t, 0.25);
        const double burst = std::exp (-sinceHit * 30.0) * std::sin (twoPi * 60.0 * sinceHit);
        for (int ch = 0; ch < 2; ++ch)
        {
            const double v = 0.3 * std::sin (twoPi * (110.0 + 55.0 * ch) * t)
                + 0.15 * std::sin (twoPi * 1375.0 * t + ch) + 0.08 * std::sin (twoPi * 4400.0 * t) + 0.1 * noise.next()
                + 0.6 * burst;
            (ch == 0 ? s.left : s.right)[i] = (float) v;
        }
    }
    return normalised (std::move (s), peak);
}

// An exponential sine sweep from 20 Hz to 20 kHz at amplitude `peak`, the
// same in both channels.
inline Stereo sweep (double rate, double seconds, float peak = 1.0f)
{
    using namespace detail;
    auto s = sized (rate, seconds);
    const double ratio = std::log (20000.0 / 20.0);
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / rate;
        const double phase = twoPi * 20.0 * seconds / ratio * (std::exp (ratio * t / seconds) - 1.0);
        s.left[i] = s.right[i] = (float) (peak * std::sin (phase));
    }
    return s;
}

// Uniform white noise in -peak .. peak, different in each channel.
inline Stereo whiteNoise (double rate, double seconds, float peak)
{
    auto s = detail::sized (rate, seconds);
    detail::Noise noise (99);
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        s.left[i] = peak * noise.next();
        s.right[i] = peak * noise.next();
    }
    return s;
}

// A square of sample values +-peak (no band limit), the same in both channels.
inline Stereo square (double rate, double seconds, double hz, float peak = 1.0f)
{
    auto s = detail::sized (rate, seconds);
    for (std::size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = std::fmod ((double) i * hz / rate, 1.0) < 0.5 ? peak : -peak;
    return s;
}

// A sine, the same in both channels.
inline Stereo sine (double rate, double seconds, double hz, float peak, double phase = 0.0)
{
    auto s = detail::sized (rate, seconds);
    for (std::size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = (float) (peak * std::sin (detail::twoPi * hz * (double) i / rate + phase));
    return s;
}
} // namespace material
