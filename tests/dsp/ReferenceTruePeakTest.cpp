// The tests' own true-peak instruments, on sines whose peaks between the
// samples are known analytically.

#include "ReferenceTruePeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// A sine with smooth half-second fades at both ends, so that nothing rings
// at the edges and the loudest stretch is the steady middle.
std::vector<float> fadedSine (double rate, double hz, double amplitude, double phase)
{
    const int n = (int) rate, fade = (int) (rate / 4);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double edge = std::min (i, n - 1 - i);
        const double gain = edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos (pi * edge / fade);
        x[(size_t) i] = (float) (gain * amplitude * std::sin (2 * pi * hz * i / rate + phase));
    }
    return x;
}

struct Sine
{
    double rate, hz, amplitude, phase;
};

const Sine sines[] = {
    { 48000, 12000, 0.5, pi / 4 }, // every sample at 0.707 of the peak
    { 44100, 997, 0.8, 0.3 },      { 48000, 19000, 0.6, 1.0 }, { 48000, 21000, 0.6, 2.0 }, // 0.4375 of the rate
    { 96000, 30000, 0.9, 0.2 },
};

// Near the top of the band, where short interpolators roll off: 0.48 and
// 0.49 of the rate.
const Sine topOfTheBand[] = {
    { 48000, 23040, 0.7, 0.5 },
    { 44100, 21609, 0.8, 1.3 },
};

// The band-limited peak is the sine's own value at the grid points (16 per
// sample) of the steady middle: computed from the formula, not the samples.
TEST (ReferenceTruePeak, BandLimitedPeakFollowsTheWaveformBetweenSamples)
{
    std::vector<Sine> all (std::begin (sines), std::end (sines));
    all.insert (all.end(), std::begin (topOfTheBand), std::end (topOfTheBand));
    for (const auto& s : all)
    {
        SCOPED_TRACE (std::to_string (s.hz) + " Hz at " + std::to_string (s.rate));
        const auto x = fadedSine (s.rate, s.hz, s.amplitude, s.phase);
        double expected = 0.0, samplePeak = 0.0;
        for (int i = (int) s.rate / 4; i < (int) (3 * s.rate / 4); ++i)
            for (int p = 0; p < 16; ++p)
                expected = std::max (expected,
                                     std::fabs (s.amplitude
                                                * std::sin (2 * pi * s.hz * (i + p / 16.0) / s.rate + s.phase)));
        for (const float v : x)
            samplePeak = std::max (samplePeak, (double) std::fabs (v));

        EXPECT_NEAR (reference::bandLimitedPeak (x, 16) / expected, 1.0, 2e-5);
        EXPECT_GT (expected, 0.999 * s.amplitude); // the grid does reach the crest
    }

    // The sine at a quarter of the rate, 45 degrees off: the samples show
    // 3 dB less than the waveform.
    const auto x = fadedSine (48000, 12000, 0.5, pi / 4);
    double samplePeak = 0.0;
    for (const float v : x)
        samplePeak = std::max (samplePeak, (double) std::fabs (v));
    EXPECT_NEAR (samplePeak, 0.5 * std::sqrt (0.5), 1e-6);
    EXPECT_NEAR (reference::bandLimitedPeak (x, 16), 0.5, 1e-5);
}

// The BS.1770 4x meter: flat at low frequencies whatever the phase; above
// the samples between them; within its interpolator's ripple of the
// waveform's peak at high frequencies.
TEST (ReferenceTruePeak, Bs1770MeterReadsSinesWithinItsRipple)
{
    for (const double phase : { 0.0, 0.4, 1.1, 2.5 })
        EXPECT_NEAR (reference::decibels (reference::bs1770Peak (fadedSine (48000, 997, 0.5, phase))),
                     reference::decibels (0.5), 0.02)
            << phase;

    for (const auto& s : sines)
    {
        SCOPED_TRACE (std::to_string (s.hz) + " Hz at " + std::to_string (s.rate));
        const double reading = reference::decibels (
            reference::bs1770Peak (fadedSine (s.rate, s.hz, s.amplitude, s.phase)));
        EXPECT_LT (reading, reference::decibels (s.amplitude) + 0.25);
        EXPECT_GT (reading, reference::decibels (s.amplitude) - 0.35);
    }

    const double quarter = reference::bs1770Peak (fadedSine (48000, 12000, 0.5, pi / 4));
    EXPECT_GT (reference::decibels (quarter), reference::decibels (0.5 * std::sqrt (0.5)) + 2.8);
}
} // namespace
