#include "DSP/HalfBandFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ostra
{
namespace
{
constexpr double pi = 3.141592653589793238462643383279502884;

struct DesignParameters
{
    int n;
    double kp, a, b;
};

DesignParameters designParameters (float normalisedTransitionWidth, float stopbandDb) noexcept
{
    const double wpT = (0.5 - normalisedTransitionWidth) * pi;
    const double amplitudeDb = stopbandDb;
    const int n = static_cast<int> (
        std::lround (std::ceil ((amplitudeDb - 18.18840664 * wpT + 33.64775300) / (18.54155181 * wpT - 29.13196871))));
    const double kp = (n * wpT - 1.57111377 * n + 0.00665857) / (-1.01927560 * n + 0.37221484);
    const double a = (0.01525753 * n + 0.03682344 + 9.24760314 / (double) n) * kp + 1.01701407
        + 0.73512298 / (double) n;
    const double b = (0.00233667 * n - 1.35418408 + 5.75145813 / (double) n) * kp + 1.02999650
        - 0.72759508 / (double) n;
    return { n, kp, a, b };
}

// The impulse response of the Zolotarev-based partial filter of degree n,
// 4n + 3 taps.
std::vector<double> partialImpulseResponse (int n, double kp)
{
    std::vector<double> alpha (static_cast<size_t> (2 * n + 1), 0.0);
    auto al = [&] (int i) -> double& { return alpha[static_cast<size_t> (i)]; };

    al (2 * n) = 1.0 / std::pow (1.0 - kp * kp, n);
    if (n > 0)
        al (2 * n - 2) = -(2 * n * kp * kp + 1) * al (2 * n);
    if (n > 1)
        al (2 * n - 4) = -(4 * n + 1 + (n - 1) * (2 * n - 1) * kp * kp) / (2.0 * n) * al (2 * n - 2)
            - (2 * n + 1) * ((n + 1) * kp * kp + 1) / (2.0 * n) * al (2 * n);

    for (int k = n; k >= 3; --k)
    {
        const double c1 = (3 * (n * (n + 2) - k * (k - 2)) + 2 * k - 3 + 2 * (k - 2) * (2 * k - 3) * kp * kp)
            * al (2 * k - 4);
        const double c2 = (3 * (n * (n + 2) - (k - 1) * (k + 1)) + 2 * (2 * k - 1) + 2 * k * (2 * k - 1) * kp * kp)
            * al (2 * k - 2);
        const double c3 = (n * (n + 2) - (k - 1) * (k + 1)) * al (2 * k);
        const double c4 = (n * (n + 2) - (k - 3) * (k - 1));
        al (2 * k - 6) = -(c1 + c2 + c3) / c4;
    }

    std::vector<double> ai (static_cast<size_t> (2 * n + 2), 0.0);
    for (int k = 0; k <= n; ++k)
        ai[static_cast<size_t> (2 * k + 1)] = al (2 * k) / (2.0 * k + 1.0);

    std::vector<double> hn (static_cast<size_t> (4 * n + 3), 0.0);
    for (int k = 0; k <= n; ++k)
    {
        hn[static_cast<size_t> (2 * n + 1 + (2 * k + 1))] = 0.5 * ai[static_cast<size_t> (2 * k + 1)];
        hn[static_cast<size_t> (2 * n + 1 - (2 * k + 1))] = 0.5 * ai[static_cast<size_t> (2 * k + 1)];
    }
    return hn;
}

double magnitudeAt (const std::vector<float>& taps, double frequency) noexcept
{
    constexpr std::complex<double> j (0, 1);
    std::complex<double> sum = 0.0, factor = 1.0;
    const std::complex<double> jw = std::exp (-2.0 * pi * frequency * j / 1.0);
    for (const float t : taps)
    {
        sum += static_cast<double> (t) * factor;
        factor *= jw;
    }
    return std::abs (sum);
}
} // namespace

HalfBandStageDesign frameworkStageDesign (int index) noexcept
{
    // In float, as the framework computes them.
    const float widthScale = index == 0 ? 0.5f : 1.0f;
    return { 0.10f * widthScale, -90.0f + 10.0f * static_cast<float> (index), 0.12f * widthScale,
             -75.0f + 10.0f * static_cast<float> (index) };
}

int halfBandEquirippleOrder (float normalisedTransitionWidth, float stopbandDb) noexcept
{
    return 4 * designParameters (normalisedTransitionWidth, stopbandDb).n + 2;
}

std::vector<float> designHalfBandEquiripple (float normalisedTransitionWidth, float stopbandDb)
{
    const auto [n, kp, a, b] = designParameters (normalisedTransitionWidth, stopbandDb);

    const auto hn = partialImpulseResponse (n, kp);
    auto hnm = partialImpulseResponse (n - 1, kp);
    hnm.insert (hnm.begin(), 2, 0.0);
    hnm.insert (hnm.end(), 2, 0.0);

    std::vector<float> taps (hn.size());
    for (size_t i = 0; i < hn.size(); ++i)
        taps[i] = static_cast<float> (a * hn[i] + b * hnm[i]);

    // Normalise so the pass band sits at unity.
    const double norm = [&] {
        if (n % 2 == 0)
            return 2.0 * magnitudeAt (taps, 0.5);
        const double w01 = std::sqrt (kp * kp + (1 - kp * kp) * std::pow (std::cos (pi / (2.0 * n + 1.0)), 2.0));
        if (std::abs (w01) > 1.0)
            return 2.0 * magnitudeAt (taps, 0.5);
        const double om01 = std::acos (-w01);
        return -2.0 * magnitudeAt (taps, om01 / (2.0 * pi));
    }();

    for (size_t i = 0; i < hn.size(); ++i)
        taps[i] = static_cast<float> ((a * hn[i] + b * hnm[i]) / norm);
    taps[static_cast<size_t> (2 * n + 1)] = 0.5f;
    return taps;
}

void HalfBandUpsampler::prepare (const std::vector<float>& coefficients, int numChannels)
{
    // With N = order + 1 taps, only the even taps of the first half and the
    // centre tap are non-zero or distinct; the input history only ever needs
    // every other slot, so it is kept compacted. The taps carry the zero
    // stuffing's gain of 2 (exact in float); with it the centre tap (one
    // half) passes the input through, so the odd outputs are the inputs,
    // delayed.
    const int n = static_cast<int> (coefficients.size());
    const int half = n / 2;
    taps.clear();
    for (int k = 0; k < half; k += 2)
        taps.push_back (2.0f * coefficients[static_cast<size_t> (k)]);
    historyLength = (n - 1) / 2 + 1;
    // The kernels may read up to 15 floats past the last window.
    lineLength = historyLength - 1 + chunkLength + 16;
    lines.assign (static_cast<size_t> (lineLength * std::max (numChannels, 1)), 0.0f);
    simdPath = widestSimdPath();
    kernels = &halfBandKernels (simdPath);
}

void HalfBandUpsampler::reset() noexcept
{
    std::fill (lines.begin(), lines.end(), 0.0f);
}

bool HalfBandUpsampler::useSimdPath (SimdPath path) noexcept
{
    if (! isSimdPathAvailable (path))
        return false;
    simdPath = path;
    kernels = &halfBandKernels (path);
    return true;
}

void HalfBandUpsampler::process (int channel, const float* in, float* out, int numSamples) noexcept
{
    if (kernels == nullptr)
        return;

    // line[0 .. last - 1] holds the previous inputs; the window of the
    // output for new input i is line[i .. i + last].
    float* line = lines.data() + static_cast<size_t> (channel * lineLength);
    const int last = historyLength - 1;
    const int pairs = static_cast<int> (taps.size());

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int count = std::min (chunkLength, numSamples - start);
        std::copy (in + start, in + start + count, line + last);
        kernels->up (line, taps.data(), pairs, count, out + 2 * start);
        std::copy (line + count, line + count + last, line);
    }
}

void FourTimesUpsampler::prepare (int numChannels)
{
    const auto firstStage = frameworkStageDesign (0), secondStage = frameworkStageDesign (1);
    first.prepare (designHalfBandEquiripple (firstStage.widthUp, firstStage.stopUp), numChannels);
    second.prepare (designHalfBandEquiripple (secondStage.widthUp, secondStage.stopUp), numChannels);
    between.assign (static_cast<size_t> (2 * chunkLength), 0.0f);
}

void FourTimesUpsampler::reset() noexcept
{
    first.reset();
    second.reset();
}

void FourTimesUpsampler::process (int channel, const float* in, float* out, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int count = std::min (chunkLength, numSamples - start);
        first.process (channel, in + start, between.data(), count);
        second.process (channel, between.data(), out + 4 * start, 2 * count);
    }
}

double FourTimesUpsampler::frameworkLatency() noexcept
{
    const auto firstStage = frameworkStageDesign (0), secondStage = frameworkStageDesign (1);
    const float one = static_cast<float> (halfBandEquirippleOrder (firstStage.widthUp, firstStage.stopUp)
                                          + halfBandEquirippleOrder (firstStage.widthDown, firstStage.stopDown))
        * 0.5f;
    const float two = static_cast<float> (halfBandEquirippleOrder (secondStage.widthUp, secondStage.stopUp)
                                          + halfBandEquirippleOrder (secondStage.widthDown, secondStage.stopDown))
        * 0.5f;
    return static_cast<double> (one / 2.0f + two / 4.0f);
}
} // namespace ostra
