#include "DSP/Loudness.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define OSTRA_LOUDNESS_SSE2 1
#endif

namespace ostra
{
namespace
{
constexpr double offsetDb = -0.691; // makes a 997 Hz sine read its level
constexpr double absoluteGate = -70.0;
constexpr double relativeGate = -10.0;

inline double loudnessOf (double power) noexcept
{
    return 10.0 * std::log10 (power) + offsetDb;
}

inline double runBiquad (const Loudness::Biquad& f, double x, double& x1, double& x2, double& y1, double& y2) noexcept
{
    // The newest output is subtracted last: the next sample waits only for
    // one product and one subtraction.
    const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a2 * y2 - f.a1 * y1;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}
} // namespace

std::array<Loudness::Biquad, 2> Loudness::kWeighting (double fs) noexcept
{
    std::array<Biquad, 2> k {};
    {
        // High shelf at 1681.97 Hz, +4 dB: the head's acoustic effect.
        const double K = std::tan (5284.078578647628 / fs);
        const double vh = 1.5848647011308556, vb = 1.2587209302325617, q = 0.7071752369554196;
        const double a0 = 1.0 + K / q + K * K;
        k[0] = { (vh + vb * K / q + K * K) / a0, 2.0 * (K * K - vh) / a0, (vh - vb * K / q + K * K) / a0,
                 2.0 * (K * K - 1.0) / a0, (1.0 - K / q + K * K) / a0 };
    }
    {
        // High-pass at 38.1 Hz (the RLB curve).
        const double K = std::tan (119.8061151453059 / fs);
        const double q = 0.5003270373238773;
        const double a0 = 1.0 + K / q + K * K;
        k[1] = { 1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / q + K * K) / a0 };
    }
    return k;
}

void Loudness::prepare (double sampleRate)
{
    filters = kWeighting (sampleRate);
    stepLength = std::max (1, static_cast<int> (std::lround (sampleRate * 0.1)));
    histogram.assign (numBins, 0);
    binPowers.resize (numBins);
    for (int b = 0; b < numBins; ++b)
        binPowers[static_cast<size_t> (b)] = std::pow (10.0, ((absoluteGate + 0.1 * b) - offsetDb) / 10.0);
    reset();
}

void Loudness::reset() noexcept
{
    states = {};
    channelSums = {};
    stepPosition = 0;
    stepPowers = {};
    ringPosition = 0;
    stepCount = 0;
    std::fill (histogram.begin(), histogram.end(), 0);
    gatedSum = 0.0;
    gatedCount = 0;
    integrated = undefined;
    shortTerm = undefined;
}

void Loudness::process (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (histogram.empty() || numSamples <= 0)
        return;
    const int numCh = std::clamp (numChannels, 0, maxChannels);

    // Up to each step's end at a time, each channel's filters and sum in
    // locals (the same operations in the same order as sample by sample).
    for (int start = 0; start < numSamples;)
    {
        const int count = std::min (numSamples - start, stepLength - stepPosition);
        if (numCh == 2)
            filterAndSumPair (channels[0] + start, channels[1] + start, count);
        else if (numCh == 1)
            filterAndSum (channels[0] + start, count, states[0], channelSums[0]);
        start += count;
        stepPosition += count;
        if (stepPosition == stepLength)
            completeStep();
    }
    updateReadouts();
}

void Loudness::filterAndSum (const float* x, int n, std::array<FilterState, 2>& state, double& sum) const noexcept
{
    const Biquad f = filters[0], g = filters[1];
    FilterState s = state[0], t = state[1];
    double total = sum;
    for (int i = 0; i < n; ++i)
    {
        double y = runBiquad (f, x[i], s.x1, s.x2, s.y1, s.y2);
        y = runBiquad (g, y, t.x1, t.x2, t.y1, t.y2);
        total += y * y;
    }
    state[0] = s;
    state[1] = t;
    sum = total;
}

// Both channels side by side: two independent recurrences in one loop.
void Loudness::filterAndSumPair (const float* left, const float* right, int n) noexcept
{
#if OSTRA_LOUDNESS_SSE2
    // In SSE2 lanes [left, right]: the operations of runBiquad in its order,
    // so the same values bit for bit.
    struct Lanes
    {
        __m128d b0, b1, b2, a1, a2;
        __m128d x1, x2, y1, y2;

        Lanes (const Biquad& f, const FilterState& l, const FilterState& r) noexcept
            : b0 (_mm_set1_pd (f.b0)), b1 (_mm_set1_pd (f.b1)), b2 (_mm_set1_pd (f.b2)), a1 (_mm_set1_pd (f.a1)),
              a2 (_mm_set1_pd (f.a2)), x1 (_mm_setr_pd (l.x1, r.x1)), x2 (_mm_setr_pd (l.x2, r.x2)),
              y1 (_mm_setr_pd (l.y1, r.y1)), y2 (_mm_setr_pd (l.y2, r.y2))
        {}

        __m128d run (__m128d x) noexcept
        {
            const __m128d feedForward = _mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, x), _mm_mul_pd (b1, x1)),
                                                    _mm_mul_pd (b2, x2));
            const __m128d y = _mm_sub_pd (_mm_sub_pd (feedForward, _mm_mul_pd (a2, y2)), _mm_mul_pd (a1, y1));
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        void store (FilterState& l, FilterState& r) const noexcept
        {
            _mm_storel_pd (&l.x1, x1);
            _mm_storeh_pd (&r.x1, x1);
            _mm_storel_pd (&l.x2, x2);
            _mm_storeh_pd (&r.x2, x2);
            _mm_storel_pd (&l.y1, y1);
            _mm_storeh_pd (&r.y1, y1);
            _mm_storel_pd (&l.y2, y2);
            _mm_storeh_pd (&r.y2, y2);
        }
    };
    Lanes shelf (filters[0], states[0][0], states[1][0]), highPass (filters[1], states[0][1], states[1][1]);
    __m128d total = _mm_setr_pd (channelSums[0], channelSums[1]);
    for (int i = 0; i < n; ++i)
    {
        const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
        const __m128d y = highPass.run (shelf.run (x));
        total = _mm_add_pd (total, _mm_mul_pd (y, y));
    }
    shelf.store (states[0][0], states[1][0]);
    highPass.store (states[0][1], states[1][1]);
    _mm_storel_pd (&channelSums[0], total);
    _mm_storeh_pd (&channelSums[1], total);
#else
    const Biquad f = filters[0], g = filters[1];
    FilterState s0 = states[0][0], t0 = states[0][1], s1 = states[1][0], t1 = states[1][1];
    double total0 = channelSums[0], total1 = channelSums[1];
    for (int i = 0; i < n; ++i)
    {
        double y0 = runBiquad (f, left[i], s0.x1, s0.x2, s0.y1, s0.y2);
        double y1 = runBiquad (f, right[i], s1.x1, s1.x2, s1.y1, s1.y2);
        y0 = runBiquad (g, y0, t0.x1, t0.x2, t0.y1, t0.y2);
        y1 = runBiquad (g, y1, t1.x1, t1.x2, t1.y1, t1.y2);
        total0 += y0 * y0;
        total1 += y1 * y1;
    }
    states[0] = { s0, t0 };
    states[1] = { s1, t1 };
    channelSums[0] = total0;
    channelSums[1] = total1;
#endif
}

void Loudness::completeStep() noexcept
{
    double power = 0.0;
    for (double& sum : channelSums)
    {
        power += sum / stepLength;
        sum = 0.0;
    }
    stepPosition = 0;

    stepPowers[static_cast<size_t> (ringPosition)] = power;
    ringPosition = (ringPosition + 1) % ringSize;
    ++stepCount;

    if (stepCount < 4)
        return;
    // The 400 ms gating block ending here: the last four steps.
    double block = 0.0;
    for (int back = 1; back <= 4; ++back)
        block += stepPowers[static_cast<size_t> ((ringPosition - back + ringSize) % ringSize)];
    block *= 0.25;
    if (block <= 0.0)
        return;
    const double l = loudnessOf (block);
    if (l < absoluteGate)
        return;
    const double bin = std::min (std::round ((l - absoluteGate) * 10.0), static_cast<double> (numBins - 1));
    ++histogram[static_cast<size_t> (bin)];
    gatedSum += block;
    ++gatedCount;
}

void Loudness::updateReadouts() noexcept
{
    integrated = undefined;
    if (gatedCount > 0)
    {
        const double gate = loudnessOf (gatedSum / static_cast<double> (gatedCount)) + relativeGate;
        double energy = 0.0;
        long long blocks = 0;
        for (int b = 0; b < numBins; ++b)
        {
            const long long n = histogram[static_cast<size_t> (b)];
            if (n > 0 && absoluteGate + 0.1 * b > gate)
            {
                energy += static_cast<double> (n) * binPowers[static_cast<size_t> (b)];
                blocks += n;
            }
        }
        if (blocks > 0 && energy > 0.0)
            integrated = static_cast<float> (loudnessOf (energy / static_cast<double> (blocks)));
    }

    shortTerm = undefined;
    if (stepCount > 0)
    {
        const long long used = std::min<long long> (stepCount, ringSize);
        double sum = 0.0;
        for (const double p : stepPowers)
            sum += p; // steps not yet filled hold 0
        const double mean = sum / static_cast<double> (used);
        if (mean > 0.0)
            shortTerm = static_cast<float> (loudnessOf (mean));
    }
}
} // namespace ostra
