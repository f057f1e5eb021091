// Independent true-peak instruments for the tests. Nothing here shares code
// with the plug-in: plain double arithmetic, written from the definitions.
//
// - bandLimitedPeak: the largest magnitude of the band-limited waveform
//   through the samples (flat to 99 % of the Nyquist frequency, no finite
//   filter's roll-off), with silence before and after, evaluated at `factor` points
//   per sample period, the ring-out past both ends included. Computed exactly
//   by Fourier series: the padded signal's spectrum, shifted in time by each
//   fraction of a sample.
// - bs1770Peak: the 4x true-peak measurement of ITU-R BS.1770 Annex 2: the
//   published 48-tap interpolator in four phases of 12 taps, the largest
//   magnitude of the interpolated signal.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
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
constexpr double pi = 3.14159265358979323846;

// Radix-2 FFT in place, a.size() a power of two; the inverse without the
// division by the length.
inline void fft (std::vector<std::complex<double>>& a, bool inverse)
{
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const std::size_t half = length / 2;
        std::vector<std::complex<double>> twiddle (half);
        for (std::size_t k = 0; k < half; ++k)
            twiddle[k] = std::polar (1.0, (inverse ? 2.0 : -2.0) * pi * (double) k / (double) length);
        for (std::size_t i = 0; i < n; i += length)
            for (std::size_t k = 0; k < half; ++k)
            {
                const auto u = a[i + k];
                const auto v = a[i + k + half] * twiddle[k];
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
    }
}
} // namespace detail

// Largest magnitude of the band-limited waveform through x[0..n), sampled at
// `factor` points per sample period (the samples themselves included).
inline double bandLimitedPeak (const float* x, std::size_t n, int factor = 16)
{
    // Silence around the signal: at least 4096 samples, so that its ring-out
    // is measured and the two ends never meet round the period.
    std::size_t length = 1;
    while (length < n + 8192)
        length <<= 1;
    std::vector<std::complex<double>> spectrum (length);
    for (std::size_t i = 0; i < n; ++i)
        spectrum[4096 + i] = x[i];
    detail::fft (spectrum, false);

    // The band: flat to 99 % of the Nyquist frequency, then a raised-cosine
    // fade to nothing at the Nyquist frequency itself (like a 32x resampler
    // set to keep 99 % of the band), so that the reading does not hang on
    // the frequencies no finite filter can tell from their mirror images.
    const double middle = (double) (length / 2), edge = 0.99 * middle;
    std::vector<double> band (length / 2 + 1);
    for (std::size_t k = 0; k < band.size(); ++k)
        band[k] = (double) k <= edge ? 1.0 : 0.5 + 0.5 * std::cos (detail::pi * ((double) k - edge) / (middle - edge));

    // Each fraction of a sample is a phase ramp across the spectrum (bin k
    // stands for frequency k, or k - length above the middle). Two real
    // waveforms, at fractions d1 and d2, come out of one inverse transform as
    // its real and imaginary parts.
    const auto shifted = [&] (std::size_t k, double d) {
        const double frequency = k <= length / 2 ? (double) k : (double) k - (double) length;
        return spectrum[k] * band[(std::size_t) std::fabs (frequency)]
            * std::polar (1.0, 2.0 * detail::pi * frequency * d / (double) length);
    };

    double peak = 0.0;
    std::vector<std::complex<double>> pair (length);
    for (int p = 0; p < factor; p += 2)
    {
        const double d1 = (double) p / factor, d2 = (double) (p + 1) / factor;
        for (std::size_t k = 0; k < length; ++k)
            pair[k] = shifted (k, d1) + std::complex<double> (0.0, 1.0) * shifted (k, d2);
        detail::fft (pair, true);
        for (const auto& v : pair)
            peak = std::max ({ peak, std::fabs (v.real()), std::fabs (v.imag()) });
    }
    return peak / (double) length;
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
