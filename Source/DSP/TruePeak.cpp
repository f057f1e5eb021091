#include "DSP/TruePeak.h"

#include "DSP/OnePole.h"

#include <algorithm>
#include <cmath>

namespace ostra
{
namespace
{
// The two 2x stages of the framework's 4x FIR oversampler at maximum quality:
// transition width and stop-band attenuation for the up and down filters.
// The down filters are never run here, but they count towards the latency
// that the framework reports, which this stage keeps for compatibility.
struct StageDesign
{
    float widthUp, stopUp, widthDown, stopDown;
};
constexpr StageDesign firstStage { 0.10f * 0.5f, -90.0f, 0.12f * 0.5f, -75.0f };
constexpr StageDesign secondStage { 0.10f, -80.0f, 0.12f, -65.0f };

int lookaheadFor (double rate) noexcept
{
    return std::max (1, static_cast<int> (std::lround (rate * 0.0015)));
}

int latencyFor (int lookahead) noexcept
{
    return static_cast<int> (std::ceil (TruePeak::detectorLatency())) + lookahead;
}
} // namespace

double TruePeak::detectorLatency() noexcept
{
    // Each stage delays by half its up and down orders at its own rate.
    const float first = static_cast<float> (halfBandEquirippleOrder (firstStage.widthUp, firstStage.stopUp)
                                            + halfBandEquirippleOrder (firstStage.widthDown, firstStage.stopDown)) * 0.5f;
    const float second = static_cast<float> (halfBandEquirippleOrder (secondStage.widthUp, secondStage.stopUp)
                                             + halfBandEquirippleOrder (secondStage.widthDown, secondStage.stopDown)) * 0.5f;
    return static_cast<double> (first / 2.0f + second / 4.0f);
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
    ringLength = h + 1;

    upFirst.prepare (designHalfBandEquiripple (firstStage.widthUp, firstStage.stopUp), maxChannels);
    upSecond.prepare (designHalfBandEquiripple (secondStage.widthUp, secondStage.stopUp), maxChannels);
    stageOne.assign (static_cast<size_t> (2 * maxBlock), 0.0f);
    stageTwo.assign (static_cast<size_t> (4 * maxBlock), 0.0f);

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        ring[static_cast<size_t> (ch)].assign (static_cast<size_t> (ringLength), 0.0f);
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
        std::fill (ring[static_cast<size_t> (ch)].begin(), ring[static_cast<size_t> (ch)].end(), 0.0f);
        if (prepared)
            windows[static_cast<size_t> (ch)].reset (1.0f);
    }
    std::fill (stageOne.begin(), stageOne.end(), 0.0f);
    std::fill (stageTwo.begin(), stageTwo.end(), 0.0f);
    gains = { 1.0f, 1.0f };
    writePosition = 0;
    heldLevel = 0.0f;
    upFirst.reset();
    upSecond.reset();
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
        upFirst.process (ch, x, stageOne.data(), numSamples);
        upSecond.process (ch, stageOne.data(), stageTwo.data(), 2 * numSamples);
        const float* up = stageTwo.data();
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

    const float attackDivisor = static_cast<float> (lookahead);
    std::array<float, maxChannels> minimum { 1.0f, 1.0f };

    for (int i = 0; i < numSamples; ++i)
    {
        int readPosition = writePosition + 1;
        if (readPosition == ringLength)
            readPosition = 0;

        for (int ch = 0; ch < numCh; ++ch)
        {
            const auto idx = static_cast<size_t> (ch);
            float* delay = ring[idx].data();
            const float delayed = delay[readPosition];
            delay[writePosition] = channels[ch][i];
            channels[ch][i] = delayed;

            const float e = levels[idx][static_cast<size_t> (i)];
            heldLevel = std::max (heldLevel, e);
            minimum[idx] = windows[idx].push (e > c ? c / e : 1.0f);
        }

        const float linked = numCh > 1 ? std::min (minimum[0], minimum[1]) : minimum[0];

        for (int ch = 0; ch < numCh; ++ch)
        {
            const auto idx = static_cast<size_t> (ch);
            const float m = minimum[idx];
            const float target = m + (linked - m) * link;
            float gain = gains[idx];
            // Falls by a 1/L part of the way per sample, never past the
            // target; recovers with the release one-pole.
            if (gain > target)
                gain = std::max (target, gain + (target - gain) / attackDivisor);
            else
                gain += (target - gain) * releaseCoefficient;
            gains[idx] = gain;
            channels[ch][i] *= gain;
        }

        writePosition = readPosition;
    }

    for (int ch = 0; ch < numCh; ++ch)
        for (int i = 0; i < numSamples; ++i)
            channels[ch][i] = std::clamp (channels[ch][i], -c, c);
}
} // namespace ostra
