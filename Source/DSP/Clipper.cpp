/*
 * Clips one or two channels at the working rate, either one sample at a time or a block at a time.
 * prepare and setWorkingRate derive the rate-dependent coefficients, and reset seeds the
 * per-channel modulation and DC state. process and clipBlockWithChaos both run processSample,
 * which carries a channel's modulation and DC tracker from one sample to the next. clipBlock sends
 * chaos-free blocks to the kernel chosen in the constructor or useSimdPath, and passes that kernel
 * pointers to the same dcTracker fields, so the two paths can alternate without a jump. shapeFor
 * caches the Shape for the last softness, which avoids rebuilding it each sample or block.
 */
#include "DSP/Clipper.h"

#include "DSP/ClipperBlockBody.h"
#include "DSP/OnePole.h"

#include <algorithm>
#include <cmath>

namespace ostra
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr float twoPiF = 6.2831855f;
// Two different seeds give the two channels different random sequences.
constexpr std::uint32_t firstSeed = 22222u;
constexpr std::uint32_t secondSeed = 8675309u;

// |driven| / |out| when the clipper lowered the sample, else 1: the
// reduction of one sample, as the per-sample interface reports it.
inline float reductionRatio (float driven, float out) noexcept
{
    const float ad = std::fabs (driven);
    const float ao = std::fabs (out);
    const float ratio = ad / ao;
    // The bitwise & keeps this free of branches; when out is 0 the ratio is inf or NaN, but
    // `lowered` is false, so 1 is returned. Example: driven 2, out 0.5 gives 4, about 12 dB.
    const bool lowered = (ad > ao) & (ao > 0.0000001f);
    return lowered ? ratio : 1.0f;
}

} // namespace

Clipper::Clipper() noexcept : simdPath (widestSimdPath()), blockKernel (clipBlockKernel (simdPath)) {}

void Clipper::prepare (double sampleRate) noexcept
{
    // Zeroing the remembered rate defeats setWorkingRate's early return, so prepare always
    // recomputes the coefficients.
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
    // The 5 Hz coefficient drives the DC tracker and the 4 Hz one smooths the held random value
    // toward each new draw.
    dcCoefficient = onePoleCoefficient (5.0, rate);
    randomCoefficient = onePoleCoefficient (4.0, rate);
    // Phase advance per working-rate sample for the 0.37 Hz and 1.9 Hz sines; at 48 kHz the first
    // is about 4.84e-5 rad.
    phaseStep1 = static_cast<float> (twoPi * 0.37 / rate);
    phaseStep2 = static_cast<float> (twoPi * 1.9 / rate);
}

void Clipper::reset() noexcept
{
    // holdCountdown becomes 0, so the first chaos sample draws a random value at once.
    channels = {};
    channels[0].seed = firstSeed;
    channels[1].seed = secondSeed;
    // Offset phases keep the two channels' modulations apart.
    channels[1].phase1 = static_cast<float> (twoPi / 3.0);
    channels[1].phase2 = static_cast<float> (twoPi / 5.0);
}

const Character::Shape& Clipper::shapeFor (float softness) noexcept
{
    // The initial cachedSoftness of 0 matches cachedShape built for 0, so the cache is valid from
    // the start.
    if (softness != cachedSoftness)
    {
        cachedShape = Character::Shape (softness);
        cachedSoftness = softness;
    }
    return cachedShape;
}

inline float Clipper::processSample (Channel& ch, float x, const Settings& s, const Character::Shape& shape,
                                     bool leavesDc, float& curveOut, float& drivenOut) noexcept
{
    // Flooring the ceiling keeps d / c finite when the ceiling is 0.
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

        // Post-decrement: a new value is drawn when the countdown was 0 or 1.
        const int hold = ch.holdCountdown--;
        if (hold < 2)
        {
            // Linear congruential step; unsigned arithmetic wraps modulo 2^32.
            ch.seed = ch.seed * 1664525u + 1013904223u;
            // seed >> 16 lies in 0..65535, so this maps 0 to -1 and 65535 to +1.
            ch.heldRandom = static_cast<float> (static_cast<double> (ch.seed >> 16) / 32767.5 - 1.0);
            // Hold the new value for 0.4 s to 1.2 s.
            ch.holdCountdown = static_cast<int> (((static_cast<double> ((ch.seed >> 8) & 255u) * 0.8 / 255.0) + 0.4)
                                                 * workingRate);
        }
        ch.smoothedRandom += (ch.heldRandom - ch.smoothedRandom) * randomCoefficient;

        // The weights sum to 1, so lfo stays within ±1 while smoothedRandom does.
        const float lfo = 0.2f * ch.smoothedRandom + 0.55f * std::sin (ch.phase1) + 0.25f * std::sin (ch.phase2);
        // At full chaos with lfo at +1 the gain is 1.45; the clamp bounds it to 0.4..1.8.
        gain = clampTo (1.0f + 0.45f * amount * lfo, 0.4f, 1.8f);
        asym = clampTo (0.35f * amount * std::sin (0.5f * ch.phase1 + 1.1f), -0.5f, 0.5f);
        morphShift = clampTo (0.3f * amount * (0.5f * lfo + 0.5f), 0.0f, 0.4f);
        // Bit reduction starts only above half chaos; at chaos 1 and lfo +1, bits reaches 1.
        if (amount > 0.5f)
            bits = clampTo (2.0f * (amount - 0.5f) * (0.85f + 0.15f * lfo), 0.0f, 1.0f);
    }

    // Color adds up to 80% drive: color 1 multiplies by 1.8.
    const float d = x * s.drive * (1.0f + 0.8f * s.color) * gain;
    drivenOut = d;

    const float u = d / c;
    const float a = clampTo (asym + s.asymmetry, -1.0f, 1.0f);
    // Asymmetry 0.5 scales positive inputs by 1.3 and negative ones by 0.7.
    float v = u >= 0.0f ? u * (1.0f + 0.6f * a) : u * (1.0f - 0.6f * a);
    v += 0.25f * s.bias;

    float y = Character::morph (v, clampTo (s.morph + morphShift, 0.0f, 1.0f), shape);
    if (s.harmonics > 0.0f)
        y = addHarmonics (y, s.harmonics);
    if (bits > 0.0f)
    {
        // bits 1 gives a step of about 0.25; the small constant keeps the step above zero as bits
        // approaches 0.
        const float step = 0.25f * bits * bits * bits + 0.0000305f;
        y = step * std::round (y / step);
    }
    // Harmonics and rounding can push y past ±1, so it is clamped after both.
    y = clampTo (y, -1.0f, 1.0f);

    // The reduction is what the curve took off, measured before the DC
    // removal: near zero crossings the tracker's small offset would
    // otherwise read as tens of dB of clipping on an unclipped signal.
    curveOut = c * y;

    // Asymmetry and bias leave DC behind; a 5 Hz tracker takes it out.
    ch.dcTracker += ((leavesDc ? y : 0.0f) - ch.dcTracker) * dcCoefficient;
    // With the tracker at 0 the output is exactly c * y; otherwise the offset is removed and the
    // result is scaled down by 1 + |dc|.
    return c * (y - ch.dcTracker) / (std::fabs (ch.dcTracker) + 1.0f);
}

float Clipper::process (int channel, float x, const Settings& settings, float& grOut, float* drivenOut) noexcept
{
    float curveOut = 0.0f, driven = 0.0f;
    // Any channel index above 0 selects the second channel state, and any other index selects the
    // first.
    const float out = processSample (channels[channel > 0 ? 1 : 0], x, settings, shapeFor (settings.softness),
                                     shapingLeavesDc (settings), curveOut, driven);
    grOut = reductionDb (reductionRatio (driven, curveOut));
    if (drivenOut != nullptr)
        *drivenOut = driven;
    return out;
}

void Clipper::clipBlockWithChaos (float* const* io, int numChannels, int numSamples, int factor,
                                  const Settings& settings, const float* driveRamp, float stereoLink,
                                  float* grMaxPerChannel) noexcept
{
    // Local copies: the output stores could alias the caller's settings and
    // shape, which would force the compiler to reload them every sample.
    const Character::Shape shape = shapeFor (settings.softness);
    // A mutable copy, so that drive can be replaced per base-rate sample.
    Clipper::Settings s = settings;
    // The block's peaks, for its reduction reading; the modulation can move
    // the morph up by 0.3 times the chaos amount.
    BlockPeaks peaks0, peaks1;
    // Folding is judged at the highest morph the modulation can add, so a block that may fold is
    // measured as folding.
    const bool folds = foldsAt (s.morph + 0.3f * s.chaos);

    if (numChannels == 1)
    {
        float* x0 = io[0];
        Clipper::Channel& ch0 = channels[0];
        // j counts base-rate samples: 10 samples at factor 4 give the spans [0,4), [4,8) and
        // [8,10) with j = 0, 1, 2, so driveRamp needs ceil(numSamples / factor) values.
        for (int start = 0, j = 0; start < numSamples; start += factor, ++j)
        {
            s.drive = driveRamp[j];
            const int end = start + factor < numSamples ? start + factor : numSamples;
            for (int i = start; i < end; ++i)
            {
                float curve, d;
                // The chaos path always lets the tracker follow the curve, since modulated shaping
                // can leave DC.
                x0[i] = processSample (ch0, x0[i], s, shape, true, curve, d);
                peaks0.add (d, curve);
            }
        }
        // fmax only raises the caller's value, so it must be cleared before the block.
        grMaxPerChannel[0] = std::fmax (grMaxPerChannel[0], reductionDb (peaks0.ratio (folds)));
        return;
    }

    const float c = s.ceiling > 0.000001f ? s.ceiling : 0.000001f;
    const float link = stereoLink;
    // The link's static curve uses the unmodulated morph, with no asymmetry, bias or chaos.
    const float linkMorph = clampTo (s.morph, 0.0f, 1.0f);
    const float harmonics = s.harmonics;

    // Static gain of the curve at input level v: what the clipper would leave
    // of a steady v.
    auto staticGain = [&] (float v) noexcept {
        if (v <= 0.000001f)
            return 1.0f;
        float y = Character::morph (v / c, linkMorph, shape);
        if (harmonics > 0.0f)
            y = addHarmonics (y, harmonics);
        // Example: c 1, v 2, curve output 1 gives a gain of 0.5.
        return clampTo (c * clampTo (y, 0.0f, 1.0f) / v, 0.0001f, 1.0f);
    };

    float* x0 = io[0];
    float* x1 = io[1];
    Clipper::Channel& ch0 = channels[0];
    Clipper::Channel& ch1 = channels[1];

    for (int start = 0, j = 0; start < numSamples; start += factor, ++j)
    {
        s.drive = driveRamp[j];
        const int end = start + factor < numSamples ? start + factor : numSamples;
        for (int i = start; i < end; ++i)
        {
            float curve0, curve1, d0, d1;
            float out0 = processSample (ch0, x0[i], s, shape, true, curve0, d0);
            float out1 = processSample (ch1, x1[i], s, shape, true, curve1, d1);
            peaks0.add (d0, curve0);
            peaks1.add (d1, curve1);

            if (link > 0.0f)
            {
                const float a0 = std::fabs (d0);
                const float a1 = std::fabs (d1);
                const float g0 = staticGain (a0);
                const float g1 = staticGain (a1);
                // Only the quieter channel is scaled: with louder gain 0.5, quieter gain 1 and
                // link 1 its factor is 0.5.
                if (a0 >= a1)
                    out1 *= linkedFactor (g0, g1, link);
                else
                    out0 *= linkedFactor (g1, g0, link);
            }
            x0[i] = out0;
            x1[i] = out1;
        }
    }
    grMaxPerChannel[0] = std::fmax (grMaxPerChannel[0], reductionDb (peaks0.ratio (folds)));
    grMaxPerChannel[1] = std::fmax (grMaxPerChannel[1], reductionDb (peaks1.ratio (folds)));
}

void clipBlock (Clipper& clipper, float* const* channels, int numChannels, int numSamples, int factor,
                const Clipper::Settings& settings, const float* driveRamp, float stereoLink,
                float* grMaxPerChannel) noexcept
{
    // Nothing is processed and grMaxPerChannel is left unchanged.
    if (numChannels <= 0 || numSamples <= 0)
        return;
    if (factor < 1)
        factor = 1;

    // Chaos changes the settings sample by sample, which the chunked kernel cannot follow.
    if (settings.chaos > 0.0f)
    {
        clipper.clipBlockWithChaos (channels, numChannels, numSamples, factor, settings, driveRamp, stereoLink,
                                    grMaxPerChannel);
        return;
    }

    const ClipBlockJob job { channels,
                             numChannels,
                             numSamples,
                             factor,
                             &settings,
                             &clipper.shapeFor (settings.softness),
                             driveRamp,
                             stereoLink,
                             clipper.dcCoefficient,
                             { &clipper.channels[0].dcTracker, &clipper.channels[1].dcTracker },
                             grMaxPerChannel };
    clipper.blockKernel (job);
}

ClipBlockKernel baselineClipBlockKernel() noexcept
{
    return &runClipBlock;
}

ClipBlockKernel clipBlockKernel (SimdPath path) noexcept
{
    // This is null where the AVX2 build is absent; then, or when the path is not avx2Fma or not
    // available, the baseline kernel is used.
    const auto wide = avx2ClipBlockKernel();
    return path == SimdPath::avx2Fma && wide != nullptr && isSimdPathAvailable (path) ? wide
                                                                                      : baselineClipBlockKernel();
}

bool Clipper::useSimdPath (SimdPath path) noexcept
{
    // On failure the previous path and kernel stay in use.
    if (! isSimdPathAvailable (path))
        return false;
    simdPath = path;
    blockKernel = clipBlockKernel (path);
    return true;
}
} // namespace ostra
