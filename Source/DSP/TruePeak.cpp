// The per-sample loops here select between values computed on both sides
// (curve or pass-through, ratio or 1). GCC by default will not execute a
// division or multiplication that the source only needs on one side, in case
// it traps, and then cannot vectorise the loop. Nothing here enables FP
// traps, and the flag changes no results (no reassociation, no contraction).
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize ("no-trapping-math")
#endif

#include "DSP/TruePeak.h"

#include "DSP/BlockMax.h"
#include "DSP/OnePole.h"

#include <algorithm>
#include <cmath>

namespace ostra
{
namespace
{
int lookaheadFor (double rate) noexcept
{
    return std::max (1, static_cast<int> (std::lround (rate * 0.0015)));
}

// One step of a channel's gain towards the window minimum m, pulled towards
// the linked minimum by `link`: falls by a 1/L part of the way per sample,
// never past the target; recovers with the release one-pole.
inline float nextGain (float& gain, float m, float linked, float link, float attackDivisor, float releaseCoefficient) noexcept
{
    const float target = m + (linked - m) * link;
    float g = gain;
    if (g > target)
        g = std::max (target, g + (target - g) / attackDivisor);
    else
        g += (target - g) * releaseCoefficient;
    gain = g;
    return g;
}

int latencyFor (int lookahead) noexcept
{
    return static_cast<int> (std::ceil (TruePeak::detectorLatency())) + lookahead;
}
} // namespace

double TruePeak::detectorLatency() noexcept
{
    // Reported as the framework's 4x oversampler would, for compatibility.
    return FourTimesUpsampler::frameworkLatency();
}

TruePeak::TruePeak()
{
    latency.store (latencyFor (lookahead));
}

void TruePeak::prepare (double newSampleRate, int /*numChannels*/, int maxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlock = std::max (1, maxBlockSize);
    lookahead = lookaheadFor (sampleRate);
    const int h = latencyFor (lookahead);

    upsampler.prepare (maxChannels);
    upsampled.assign (static_cast<size_t> (4 * maxBlock), 0.0f);

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        delayLines[static_cast<size_t> (ch)].assign (static_cast<size_t> (h + maxBlock), 0.0f);
        levels[static_cast<size_t> (ch)].assign (static_cast<size_t> (maxBlock), 0.0f);
        windows[static_cast<size_t> (ch)].prepare (lookahead);
    }

    latency.store (h);
    prepared = true;
    reset();
}

void TruePeak::reset() noexcept
{
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        std::fill (delayLines[static_cast<size_t> (ch)].begin(), delayLines[static_cast<size_t> (ch)].end(), 0.0f);
        if (prepared)
            windows[static_cast<size_t> (ch)].reset (1.0f);
    }
    gains = { 1.0f, 1.0f };
    heldLevel = 0.0f;
    upsampler.reset();
}

float TruePeak::takeHeldLevel() noexcept
{
    const float level = heldLevel;
    heldLevel = 0.0f;
    return level;
}

void TruePeak::process (float* const* channels, int numChannels, int numSamples,
                        float ceiling, float releaseMs, bool detectorOn, float link) noexcept
{
    if (! prepared || numChannels <= 0 || numSamples <= 0)
        return;

    const int numCh = std::min (numChannels, maxChannels);
    const float c = std::max (ceiling, 0.000001f);
    const float releaseCoefficient = onePoleCoefficient (1000.0 / std::max (static_cast<double> (releaseMs), 1.0), sampleRate, true);
    const float linkAmount = std::clamp (link, 0.0f, 1.0f);

    std::array<float*, maxChannels> chunk {};
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        for (int ch = 0; ch < numCh; ++ch)
            chunk[static_cast<size_t> (ch)] = channels[ch] + start;
        processChunk (chunk.data(), numCh, std::min (maxBlock, numSamples - start), c, releaseCoefficient, detectorOn, linkAmount);
    }
}

void TruePeak::detect (float* const* channels, int numCh, int numSamples, bool detectorOn) noexcept
{
    for (int ch = 0; ch < numCh; ++ch)
    {
        float* level = levels[static_cast<size_t> (ch)].data();
        const float* x = channels[ch];
        if (! detectorOn)
        {
            for (int i = 0; i < numSamples; ++i)
                level[i] = std::fabs (x[i]);
            continue;
        }
        upsampler.process (ch, x, upsampled.data(), numSamples);
        const float* up = upsampled.data();
        for (int i = 0; i < numSamples; ++i)
        {
            const float* q = up + 4 * i;
            level[i] = std::max (std::max (std::fabs (q[0]), std::fabs (q[1])), std::max (std::fabs (q[2]), std::fabs (q[3])));
        }
    }
}

void TruePeak::processChunk (float* const* channels, int numCh, int numSamples,
                             float c, float releaseCoefficient, bool detectorOn, float link) noexcept
{
    detect (channels, numCh, numSamples, detectorOn);

    const int delay = latency.load (std::memory_order_relaxed);
    std::array<float*, maxChannels> minimum {};
    for (int ch = 0; ch < numCh; ++ch)
    {
        const auto idx = static_cast<size_t> (ch);
        float* e = levels[idx].data();
        heldLevel = blockMax (e, numSamples, heldLevel);
        for (int i = 0; i < numSamples; ++i)
            e[i] = e[i] > c ? c / e[i] : 1.0f;
        windows[idx].process (e, e, numSamples);
        minimum[idx] = e;

        // The fixed delay: the block goes in behind the last `delay` inputs
        // and comes out from the front of the line.
        float* line = delayLines[idx].data();
        float* x = channels[ch];
        std::copy (x, x + numSamples, line + delay);
        std::copy (line, line + numSamples, x);
        std::copy (line + numSamples, line + numSamples + delay, line);
    }

    const float attackDivisor = static_cast<float> (lookahead);
    if (numCh > 1)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float linked = std::min (minimum[0][i], minimum[1][i]);
            for (int ch = 0; ch < 2; ++ch)
                channels[ch][i] *= nextGain (gains[static_cast<size_t> (ch)], minimum[static_cast<size_t> (ch)][i], linked,
                                             link, attackDivisor, releaseCoefficient);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float m = minimum[0][i];
            channels[0][i] *= nextGain (gains[0], m, m, link, attackDivisor, releaseCoefficient);
        }
    }

    for (int ch = 0; ch < numCh; ++ch)
        for (int i = 0; i < numSamples; ++i)
            channels[ch][i] = std::clamp (channels[ch][i], -c, c);
}
} // namespace ostra
