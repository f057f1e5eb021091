#include "DSP/Clipper.h"

#include "DSP/OnePole.h"

#include <cmath>

namespace ostra
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr float twoPiF = 6.2831855f;
constexpr std::uint32_t firstSeed = 22222u;
constexpr std::uint32_t secondSeed = 8675309u;

inline float clampTo (float v, float lo, float hi) noexcept
{
    return v > lo ? (v < hi ? v : hi) : lo;
}

inline float addHarmonics (float y, float amount) noexcept
{
    return y + 0.5f * amount * (0.55f * y * std::fabs (y) + 0.45f * y * y * y - y);
}

inline float reductionDb (float ratio) noexcept
{
    return ratio > 1.0f ? 20.0f * std::log10 (ratio) : 0.0f;
}
} // namespace

void Clipper::prepare (double sampleRate) noexcept
{
    coefficientRate = 0.0;
    setWorkingRate (sampleRate);
    reset();
}

void Clipper::setWorkingRate (double rate) noexcept
{
    workingRate = rate;
    if (rate == coefficientRate)
        return;
    coefficientRate = rate;
    dcCoefficient = onePoleCoefficient (5.0, rate);
    randomCoefficient = onePoleCoefficient (4.0, rate);
    phaseStep1 = static_cast<float> (twoPi * 0.37 / rate);
    phaseStep2 = static_cast<float> (twoPi * 1.9 / rate);
}

void Clipper::reset() noexcept
{
    channels = {};
    channels[0].seed = firstSeed;
    channels[1].seed = secondSeed;
    // Offset phases keep the two channels' modulations apart.
    channels[1].phase1 = static_cast<float> (twoPi / 3.0);
    channels[1].phase2 = static_cast<float> (twoPi / 5.0);
}

const Character::Shape& Clipper::shapeFor (float softness) noexcept
{
    if (softness != cachedSoftness)
    {
        cachedShape = Character::Shape (softness);
        cachedSoftness = softness;
    }
    return cachedShape;
}

inline float Clipper::processSample (Channel& ch, float x, const Settings& s, const Character::Shape& shape,
                                     float& ratioOut, float& drivenOut) noexcept
{
    const float c = s.ceiling > 0.000001f ? s.ceiling : 0.000001f;

    float gain = 1.0f, asym = 0.0f, morphShift = 0.0f, bits = 0.0f;
    const float amount = s.chaos;
    if (amount > 0.0f)
    {
        ch.phase1 += phaseStep1;
        if (ch.phase1 > twoPiF)
            ch.phase1 -= twoPiF;
        ch.phase2 += phaseStep2;
        if (ch.phase2 > twoPiF)
            ch.phase2 -= twoPiF;

        const int hold = ch.holdCountdown--;
        if (hold < 2)
        {
            ch.seed = ch.seed * 1664525u + 1013904223u;
            ch.heldRandom = static_cast<float> (static_cast<double> (ch.seed >> 16) / 32767.5 - 1.0);
            // Hold the new value for 0.4 s to 1.2 s.
            ch.holdCountdown = static_cast<int> (((static_cast<double> ((ch.seed >> 8) & 255u) * 0.8 / 255.0) + 0.4) * workingRate);
        }
        ch.smoothedRandom += (ch.heldRandom - ch.smoothedRandom) * randomCoefficient;

        const float lfo = 0.2f * ch.smoothedRandom + 0.55f * std::sin (ch.phase1) + 0.25f * std::sin (ch.phase2);
        gain = clampTo (1.0f + 0.45f * amount * lfo, 0.4f, 1.8f);
        asym = clampTo (0.35f * amount * std::sin (0.5f * ch.phase1 + 1.1f), -0.5f, 0.5f);
        morphShift = clampTo (0.3f * amount * (0.5f * lfo + 0.5f), 0.0f, 0.4f);
        if (amount > 0.5f)
            bits = clampTo (2.0f * (amount - 0.5f) * (0.85f + 0.15f * lfo), 0.0f, 1.0f);
    }

    const float d = x * s.drive * (1.0f + 0.8f * s.color) * gain;
    drivenOut = d;

    const float u = d / c;
    const float a = clampTo (asym + s.asymmetry, -1.0f, 1.0f);
    float v = u >= 0.0f ? u * (1.0f + 0.6f * a) : u * (1.0f - 0.6f * a);
    v += 0.25f * s.bias;

    float y = Character::morph (v, clampTo (s.morph + morphShift, 0.0f, 1.0f), shape);
    if (s.harmonics > 0.0f)
        y = addHarmonics (y, s.harmonics);
    if (bits > 0.0f)
    {
        const float step = 0.25f * bits * bits * bits + 0.0000305f;
        y = step * std::round (y / step);
    }
    y = clampTo (y, -1.0f, 1.0f);

    // Asymmetry and bias leave DC behind; a 5 Hz tracker takes it out.
    ch.dcTracker += (y - ch.dcTracker) * dcCoefficient;
    const float out = c * (y - ch.dcTracker) / (std::fabs (ch.dcTracker) + 1.0f);

    const float ad = std::fabs (d);
    const float ao = std::fabs (out);
    ratioOut = (ad > ao && ao > 0.0000001f) ? ad / ao : 1.0f;
    return out;
}

float Clipper::process (int channel, float x, const Settings& settings, float& grOut, float* drivenOut) noexcept
{
    float ratio = 1.0f, driven = 0.0f;
    const float out = processSample (channels[channel > 0 ? 1 : 0], x, settings, shapeFor (settings.softness), ratio, driven);
    grOut = reductionDb (ratio);
    if (drivenOut != nullptr)
        *drivenOut = driven;
    return out;
}

void clipBlock (Clipper& clipper, float* const* channels, int numChannels, int numSamples, int factor,
                Clipper::Settings& settings, const float* driveRamp, float stereoLink,
                float* grMaxPerChannel) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;
    if (factor < 1)
        factor = 1;

    // Local copies: the output stores could alias the caller's settings and
    // shape, which would force the compiler to reload them every sample.
    const Character::Shape shape = clipper.shapeFor (settings.softness);
    Clipper::Settings s = settings;
    // Largest |driven| / |out| of the block; log10 is monotonic, so taking it
    // once at the end gives the same maximum as per-sample decibels.
    float maxRatio0 = 1.0f, maxRatio1 = 1.0f;

    if (numChannels == 1)
    {
        float* x0 = channels[0];
        Clipper::Channel& ch0 = clipper.channels[0];
        for (int start = 0, j = 0; start < numSamples; start += factor, ++j)
        {
            s.drive = driveRamp[j];
            const int end = start + factor < numSamples ? start + factor : numSamples;
            for (int i = start; i < end; ++i)
            {
                float r, d;
                x0[i] = clipper.processSample (ch0, x0[i], s, shape, r, d);
                maxRatio0 = r > maxRatio0 ? r : maxRatio0;
            }
        }
        settings.drive = s.drive;
        grMaxPerChannel[0] = std::fmax (grMaxPerChannel[0], reductionDb (maxRatio0));
        return;
    }

    const float c = s.ceiling > 0.000001f ? s.ceiling : 0.000001f;
    const float link = stereoLink;
    const float linkMorph = clampTo (s.morph, 0.0f, 1.0f);
    const float harmonics = s.harmonics;

    // Static gain of the curve at input level v: what the clipper would leave
    // of a steady v.
    auto staticGain = [&] (float v) noexcept
    {
        if (v <= 0.000001f)
            return 1.0f;
        float y = Character::morph (v / c, linkMorph, shape);
        if (harmonics > 0.0f)
            y = addHarmonics (y, harmonics);
        return clampTo (c * clampTo (y, 0.0f, 1.0f) / v, 0.0001f, 1.0f);
    };

    float* x0 = channels[0];
    float* x1 = channels[1];
    Clipper::Channel& ch0 = clipper.channels[0];
    Clipper::Channel& ch1 = clipper.channels[1];

    for (int start = 0, j = 0; start < numSamples; start += factor, ++j)
    {
        s.drive = driveRamp[j];
        const int end = start + factor < numSamples ? start + factor : numSamples;
        for (int i = start; i < end; ++i)
        {
            float r0, r1, d0, d1;
            float out0 = clipper.processSample (ch0, x0[i], s, shape, r0, d0);
            float out1 = clipper.processSample (ch1, x1[i], s, shape, r1, d1);
            maxRatio0 = r0 > maxRatio0 ? r0 : maxRatio0;
            maxRatio1 = r1 > maxRatio1 ? r1 : maxRatio1;

            if (link > 0.0f)
            {
                // The louder channel's own factor is exactly 1 (G(max) / G(max)),
                // so only the quieter channel is lowered, towards the louder
                // one's reduction in proportion to the link.
                const float a0 = std::fabs (d0);
                const float a1 = std::fabs (d1);
                const float g0 = staticGain (a0);
                const float g1 = staticGain (a1);
                if (a0 >= a1)
                    out1 *= clampTo (1.0f + link * (g0 / g1 - 1.0f), 0.0f, 1.0f);
                else
                    out0 *= clampTo (1.0f + link * (g1 / g0 - 1.0f), 0.0f, 1.0f);
            }
            x0[i] = out0;
            x1[i] = out1;
        }
    }
    settings.drive = s.drive;
    grMaxPerChannel[0] = std::fmax (grMaxPerChannel[0], reductionDb (maxRatio0));
    grMaxPerChannel[1] = std::fmax (grMaxPerChannel[1], reductionDb (maxRatio1));
}
} // namespace ostra
