// Independent true-peak instruments for the tests. Nothing here shares code
// with the plug-in: plain double arithmetic, written from the definitions.
//
// - bandLimitedPeak: the largest magnitude of the band-limited waveform
//   through the samples, evaluated at `factor` points per sample period with
//   a long Kaiser-windowed sinc (flat within 2e-5 up to 0.47 of the sample
//   rate), at and around every sample including the ring-out past both ends.
// - bs1770Peak: the 4x true-peak measurement of ITU-R BS.1770 Annex 2: the
//   published 48-tap interpolator in four phases of 12 taps, the largest
//   magnitude of the interpolated signal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace reference
{
inline double decibels (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -200.0;
}

namespace detail
{
inline double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; term > 1e-15 * sum; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The interpolation kernel at offset t (in samples) from the sample it
// weighs: sinc(t) under a Kaiser window reaching zero at |t| = halfLength.
inline double kernel (double t, int halfLength, double beta)
{
    if (std::fabs (t) >= halfLength)
        return 0.0;
    const double pi = 3.14159265358979323846;
    const double sinc = std::fabs (t) < 1.0e-12 ? 1.0 : std::sin (pi * t) / (pi * t);
    const double r = t / halfLength;
    return sinc * besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
}
} // namespace detail

// Largest magnitude of the band-limited waveform through x[0..n), sampled at
// `factor` points per sample period (the samples themselves included).
inline double bandLimitedPeak (const float* x, std::size_t n, int factor = 16)
{
    constexpr int halfLength = 64;
    constexpr double beta = 10.0;
    const std::size_t pad = halfLength + 2;

    // Zeros before and after: the waveform rings on past the last sample.
    std::vector<double> padded (n + 2 * pad, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        padded[pad + i] = x[i];

    double peak = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max (peak, std::fabs ((double) x[i]));

    // Positions i + p / factor for p = 1 .. factor - 1, with i running over
    // every padded position that can carry a value: y = sum_j x[i + j] h(p/F - j).
    const std::size_t outputs = padded.size() - 2 * halfLength;
    std::vector<double> y (outputs);
    std::vector<double> taps (2 * halfLength);
    for (int p = 1; p < factor; ++p)
    {
        const double d = (double) p / factor;
        for (int j = -halfLength + 1; j <= halfLength; ++j)
            taps[(std::size_t) (j + halfLength - 1)] = detail::kernel (d - j, halfLength, beta);

        std::fill (y.begin(), y.end(), 0.0);
        for (int j = -halfLength + 1; j <= halfLength; ++j)
        {
            const double t = taps[(std::size_t) (j + halfLength - 1)];
            const double* src = padded.data() + halfLength + j;
            for (std::size_t i = 0; i < outputs; ++i)
                y[i] += t * src[i];
        }
        for (const double v : y)
            peak = std::max (peak, std::fabs (v));
    }
    return peak;
}

inline double bandLimitedPeak (const std::vector<float>& x, int factor = 16)
{
    return bandLimitedPeak (x.data(), x.size(), factor);
}

// ITU-R BS.1770 Annex 2: four phases of the 48-tap interpolator. The
// interpolated points whose taps all lie in x[from, to) count; the others
// (by default none) are left out, so a part of a longer signal is measured
// without the edges its cut would make.
inline double bs1770Peak (const float* x, std::size_t n, std::size_t from, std::size_t to)
{
    static const double phases[4][12] = {
        { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
          0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 },
        { -0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
          0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375 },
        { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
          0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 },
        { -0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
          0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750 },
    };
    auto at = [&] (long i) { return i >= 0 && (std::size_t) i < n ? (double) x[i] : 0.0; };

    const long first = from == 0 ? 0 : (long) from + 11;
    const long last = to >= n ? (long) n + 11 : (long) to; // one past
    double peak = 0.0;
    for (long m = first; m < last; ++m)
        for (const auto& phase : phases)
        {
            double sum = 0.0;
            for (int k = 0; k < 12; ++k)
                sum += phase[k] * at (m - k);
            peak = std::max (peak, std::fabs (sum));
        }
    return peak;
}

inline double bs1770Peak (const float* x, std::size_t n)
{
    return bs1770Peak (x, n, 0, n);
}

inline double bs1770Peak (const std::vector<float>& x)
{
    return bs1770Peak (x.data(), x.size());
}
} // namespace reference
