#include "DSP/Clipper.h"

#include "DSP/BlockMax.h"
#include "DSP/OnePole.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ostra
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr float twoPiF = 6.2831855f;
constexpr std::uint32_t firstSeed = 22222u;
constexpr std::uint32_t secondSeed = 8675309u;

// v limited to [lo, hi]; NaN gives lo. Two plain selects rather than nested
// ones, so the compiler can use max and min instructions.
inline float clampTo (float v, float lo, float hi) noexcept
{
    const float above = v > lo ? v : lo;
    return above < hi ? above : hi;
}

inline float addHarmonics (float y, float amount) noexcept
{
    return y + 0.5f * amount * (0.55f * y * std::fabs (y) + 0.45f * y * y * y - y);
}

inline float reductionDb (float ratio) noexcept
{
    return ratio > 1.0f ? 20.0f * std::log10 (ratio) : 0.0f;
}

// The chaos-free block path works in chunks of this many samples at the
// working rate, one pass per step over arrays, so that the steps without a
// sample-to-sample dependency vectorise. Only the DC tracker runs sample by
// sample.
constexpr int chunkLength = 128;

// Per-block constants of the chaos-free path, in the form the per-sample
// code uses them (the same float operations, so results do not change).
// Whether the shaping can turn a signal without DC into one with DC:
// asymmetry, bias, the even harmonics, the chaos modulation and the curves
// that are not odd (Analog and Fold) can. Clean and Warm alone cannot, and
// then the DC tracker is left to settle at 0 so that the clipper passes
// audio under its knee unchanged, lows included.
bool shapingLeavesDc (const Clipper::Settings& s) noexcept
{
    const Character::Segment segment (clampTo (s.morph + 0.0f, 0.0f, 1.0f));
    const bool oddCurves = segment.first == 0 || (segment.first == 1 && segment.blend == 0.0f);
    return s.chaos > 0.0f || s.asymmetry != 0.0f || s.bias != 0.0f || s.harmonics > 0.0f || ! oddCurves;
}

struct BlockPlan
{
    BlockPlan (const Clipper::Settings& s) noexcept
        : ceiling (s.ceiling > 0.000001f ? s.ceiling : 0.000001f),
          colour (1.0f + 0.8f * s.color),
          asymmetry (clampTo (0.0f + s.asymmetry, -1.0f, 1.0f)),
          positiveGain (1.0f + 0.6f * asymmetry),
          negativeGain (1.0f - 0.6f * asymmetry),
          biasOffset (0.25f * s.bias),
          harmonics (s.harmonics),
          segment (clampTo (s.morph + 0.0f, 0.0f, 1.0f)),
          linkSegment (clampTo (s.morph, 0.0f, 1.0f))
    {
        // With no asymmetry or bias the curve input is the driven sample over
        // the ceiling, and Clean and Warm are exactly odd: the link's static
        // curve at |d| is then the main curve's output with d's sign removed.
        const bool oddCurves = segment.first == 0 || (segment.first == 1 && segment.blend == 0.0f);
        linkReusesCurve = asymmetry == 0.0f && biasOffset == 0.0f && oddCurves
                          && segment.first == linkSegment.first && segment.blend == linkSegment.blend;
        leavesDc = shapingLeavesDc (s);
    }

    float ceiling, colour, asymmetry, positiveGain, negativeGain, biasOffset, harmonics;
    Character::Segment segment, linkSegment;
    bool linkReusesCurve = false;
    bool leavesDc = true;
};

// The segment's curves over n values, blended, with harmonics added.
void shapeValues (const float* in, float* out, float* scratch, int n, const Character::Segment& segment,
                  float harmonics, const Character::Shape& shape) noexcept
{
    Character::apply (segment.first, in, out, n, shape);
    if (segment.blend != 0.0f)
    {
        Character::apply (segment.first + 1, in, scratch, n, shape);
        Character::blend (out, scratch, segment.blend, n);
    }
    if (harmonics > 0.0f)
        for (int i = 0; i < n; ++i)
            out[i] = addHarmonics (out[i], harmonics);
}

// One channel's chunk up to the curve: driven samples d and the curve
// output y before the final clamp.
void driveAndShape (const float* x, const float* drive, int n, const BlockPlan& p, const Character::Shape& shape,
                    float* d, float* y, float* scratch) noexcept
{
    const float colour = p.colour, c = p.ceiling, pos = p.positiveGain, neg = p.negativeGain, bias = p.biasOffset;
    for (int i = 0; i < n; ++i)
    {
        const float driven = x[i] * drive[i] * colour;
        d[i] = driven;
        const float u = driven / c;
        const float v = u >= 0.0f ? u * pos : u * neg;
        scratch[i] = v + bias;
    }
    float* v = scratch;
    float* other = scratch + chunkLength;
    // y may not be v: the second curve reads v after the first has written y.
    shapeValues (v, y, other, n, p.segment, p.harmonics, shape);
}

// The link's static gain at level |d|: what the clipper would leave of a
// steady |d|. y holds the main curve's unclamped output for d when the plan
// allows its reuse.
void staticGains (const float* d, const float* y, float* g, float* scratch, int n, const BlockPlan& p,
                  const Character::Shape& shape) noexcept
{
    const float c = p.ceiling;
    float* level = g;
    if (p.linkReusesCurve)
    {
        for (int i = 0; i < n; ++i)
            level[i] = d[i] >= 0.0f ? y[i] : -y[i];
    }
    else
    {
        for (int i = 0; i < n; ++i)
            scratch[i] = std::fabs (d[i]) / c;
        shapeValues (scratch, level, scratch + chunkLength, n, p.linkSegment, p.harmonics, shape);
    }
    for (int i = 0; i < n; ++i)
    {
        const float v = std::fabs (d[i]);
        const float gain = clampTo (c * clampTo (level[i], 0.0f, 1.0f) / v, 0.0001f, 1.0f);
        g[i] = v <= 0.000001f ? 1.0f : gain;
    }
}

// |driven| / |out| when the clipper lowered the sample, else 1: the
// reduction of one sample, as the per-sample interface reports it.
inline float reductionRatio (float driven, float out) noexcept
{
    const float ad = std::fabs (driven);
    const float ao = std::fabs (out);
    const float ratio = ad / ao;
    const bool lowered = (ad > ao) & (ao > 0.0000001f);
    return lowered ? ratio : 1.0f;
}

// The peaks of a block, per polarity: of the driven samples and of the
// curve's output (before the DC removal). The block's reduction is peak in
// over peak out. For a curve that only bends (Clean, Warm, Analog and the
// blends between them, with asymmetry, bias or harmonics) the largest output
// of each side belongs to its largest input, so the larger ratio of the two
// sides is the largest reduction of any one sample. A curve that folds
// (morph past Analog) sends some large inputs near zero, which sample by
// sample would read as tens of dB, and gives outputs of either sign for
// inputs of one sign: its reading is the larger peak of either sign in over
// the larger out, what the block lost at its peaks.
struct BlockPeaks
{
    float drivenHigh = 0.0f, drivenLow = 0.0f, outHigh = 0.0f, outLow = 0.0f;

    void add (float driven, float out) noexcept
    {
        drivenHigh = driven > drivenHigh ? driven : drivenHigh;
        drivenLow = driven < drivenLow ? driven : drivenLow;
        outHigh = out > outHigh ? out : outHigh;
        outLow = out < outLow ? out : outLow;
    }

    void add (const float* driven, const float* out, int n) noexcept
    {
        drivenHigh = blockMax (driven, n, drivenHigh);
        drivenLow = blockMin (driven, n, drivenLow);
        outHigh = blockMax (out, n, outHigh);
        outLow = blockMin (out, n, outLow);
    }

    // Peak in over peak out (1 when the peaks were not lowered), never above
    // a million (120 dB), whatever came in.
    float ratio (bool folds) const noexcept
    {
        float larger = 1.0f;
        if (folds)
        {
            const float in = drivenHigh > -drivenLow ? drivenHigh : -drivenLow;
            const float out = outHigh > -outLow ? outHigh : -outLow;
            larger = out > 0.0000001f && in > out ? in / out : 1.0f;
        }
        else
        {
            const float up = outHigh > 0.0000001f && drivenHigh > outHigh ? drivenHigh / outHigh : 1.0f;
            const float down = outLow < -0.0000001f && drivenLow < outLow ? drivenLow / outLow : 1.0f;
            larger = up > down ? up : down;
        }
        return larger < 1.0e6f ? larger : 1.0e6f;
    }
};

// The factor for the quieter channel of a linked pair: towards the louder
// channel's reduction (its static gain) in proportion to the link. The
// louder channel's own factor is exactly 1 (G(max) / G(max)).
inline float linkedFactor (float louderGain, float quieterGain, float link) noexcept
{
    return clampTo (1.0f + link * (louderGain / quieterGain - 1.0f), 0.0f, 1.0f);
}

// Whether a morph position reaches into the Fold curve.
inline bool foldsAt (float morph) noexcept
{
    return morph > 2.0f / 3.0f;
}

// The drive for working-rate samples [start, start + n): driveRamp holds one
// value per base-rate sample, each covering `factor` working-rate samples.
const float* driveFor (const float* driveRamp, int start, int n, int factor, float* storage) noexcept
{
    if (factor == 1)
        return driveRamp + start;
    const int first = start / factor;
    const int last = (start + n - 1) / factor;
    // A drive that is not moving (the usual case) fills the chunk at once;
    // equal bits, so the products are the same as sample by sample.
    const auto bits = std::bit_cast<std::uint32_t> (driveRamp[first]);
    bool steady = true;
    for (int j = first + 1; j <= last; ++j)
        steady &= std::bit_cast<std::uint32_t> (driveRamp[j]) == bits;
    if (steady)
    {
        std::fill (storage, storage + n, driveRamp[first]);
        return storage;
    }
    int phase = start % factor;
    for (int i = 0, j = first; i < n; ++j, phase = 0)
    {
        const int run = std::min (factor - phase, n - i);
        std::fill (storage + i, storage + i + run, driveRamp[j]);
        i += run;
    }
    return storage;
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

inline float Clipper::processSample (Channel& ch, float x, const Settings& s, const Character::Shape& shape, bool leavesDc,
                                     float& curveOut, float& drivenOut) noexcept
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

    // The reduction is what the curve took off, measured before the DC
    // removal: near zero crossings the tracker's small offset would
    // otherwise read as tens of dB of clipping on an unclipped signal.
    curveOut = c * y;

    // Asymmetry and bias leave DC behind; a 5 Hz tracker takes it out.
    ch.dcTracker += ((leavesDc ? y : 0.0f) - ch.dcTracker) * dcCoefficient;
    return c * (y - ch.dcTracker) / (std::fabs (ch.dcTracker) + 1.0f);
}

float Clipper::process (int channel, float x, const Settings& settings, float& grOut, float* drivenOut) noexcept
{
    float curveOut = 0.0f, driven = 0.0f;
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
    Clipper::Settings s = settings;
    // The block's peaks, for its reduction reading; the modulation can move
    // the morph up by 0.3 times the chaos amount.
    BlockPeaks peaks0, peaks1;
    const bool folds = foldsAt (s.morph + 0.3f * s.chaos);

    if (numChannels == 1)
    {
        float* x0 = io[0];
        Clipper::Channel& ch0 = channels[0];
        for (int start = 0, j = 0; start < numSamples; start += factor, ++j)
        {
            s.drive = driveRamp[j];
            const int end = start + factor < numSamples ? start + factor : numSamples;
            for (int i = start; i < end; ++i)
            {
                float curve, d;
                x0[i] = processSample (ch0, x0[i], s, shape, true, curve, d);
                peaks0.add (d, curve);
            }
        }
        grMaxPerChannel[0] = std::fmax (grMaxPerChannel[0], reductionDb (peaks0.ratio (folds)));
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
    if (numChannels <= 0 || numSamples <= 0)
        return;
    if (factor < 1)
        factor = 1;

    if (settings.chaos > 0.0f)
    {
        clipper.clipBlockWithChaos (channels, numChannels, numSamples, factor, settings, driveRamp, stereoLink,
                                    grMaxPerChannel);
        return;
    }

    const Character::Shape shape = clipper.shapeFor (settings.softness);
    const BlockPlan plan (settings);
    const int numCh = numChannels > 1 ? 2 : 1;
    const bool linked = numCh == 2 && stereoLink > 0.0f;
    const float link = stereoLink;
    const float c = plan.ceiling;
    const float dcCoefficient = clipper.dcCoefficient;
    BlockPeaks peaks[2];

    float driveStorage[chunkLength];
    float driven[2][chunkLength], shaped[2][chunkLength], tracker[2][chunkLength], gains[2][chunkLength];
    float curveOut[chunkLength];
    float scratch[2 * chunkLength];

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);
        const float* drive = driveFor (driveRamp, start, n, factor, driveStorage);

        for (int ch = 0; ch < numCh; ++ch)
        {
            driveAndShape (channels[ch] + start, drive, n, plan, shape, driven[ch], shaped[ch], scratch);
            if (linked)
                staticGains (driven[ch], shaped[ch], gains[ch], scratch, n, plan, shape);
            float* y = shaped[ch];
            for (int i = 0; i < n; ++i)
                y[i] = clampTo (y[i], -1.0f, 1.0f);
        }

        // Asymmetry and bias leave DC behind; a 5 Hz tracker takes it out.
        // The only recurrence: both channels side by side. Shaping that
        // leaves no DC lets the tracker settle at 0.
        const float follow = plan.leavesDc ? 1.0f : 0.0f;
        if (numCh == 2)
        {
            float dc0 = clipper.channels[0].dcTracker, dc1 = clipper.channels[1].dcTracker;
            for (int i = 0; i < n; ++i)
            {
                dc0 += (follow * shaped[0][i] - dc0) * dcCoefficient;
                dc1 += (follow * shaped[1][i] - dc1) * dcCoefficient;
                tracker[0][i] = dc0;
                tracker[1][i] = dc1;
            }
            clipper.channels[0].dcTracker = dc0;
            clipper.channels[1].dcTracker = dc1;
        }
        else
        {
            float dc = clipper.channels[0].dcTracker;
            for (int i = 0; i < n; ++i)
            {
                dc += (follow * shaped[0][i] - dc) * dcCoefficient;
                tracker[0][i] = dc;
            }
            clipper.channels[0].dcTracker = dc;
        }

        for (int ch = 0; ch < numCh; ++ch)
        {
            float* out = shaped[ch];
            const float* dc = tracker[ch];
            // Reduction before the DC removal (see processSample).
            for (int i = 0; i < n; ++i)
                curveOut[i] = c * out[i];
            peaks[ch].add (driven[ch], curveOut, n);
            for (int i = 0; i < n; ++i)
                out[i] = c * (out[i] - dc[i]) / (std::fabs (dc[i]) + 1.0f);
        }

        if (linked)
        {
            // The louder channel's own factor is exactly 1 (G(max) / G(max)),
            // so only the quieter channel is lowered, towards the louder
            // one's reduction in proportion to the link.
            const float* d0 = driven[0];
            const float* d1 = driven[1];
            const float* g0 = gains[0];
            const float* g1 = gains[1];
            float* out0 = shaped[0];
            float* out1 = shaped[1];
            for (int i = 0; i < n; ++i)
            {
                const bool firstLouder = std::fabs (d0[i]) >= std::fabs (d1[i]);
                const float lowerSecond = linkedFactor (g0[i], g1[i], link);
                const float lowerFirst = linkedFactor (g1[i], g0[i], link);
                const float first = firstLouder ? 1.0f : lowerFirst;
                const float second = firstLouder ? lowerSecond : 1.0f;
                out0[i] = out0[i] * first;
                out1[i] = out1[i] * second;
            }
        }

        for (int ch = 0; ch < numCh; ++ch)
            std::copy (shaped[ch], shaped[ch] + n, channels[ch] + start);
    }

    for (int ch = 0; ch < numCh; ++ch)
        grMaxPerChannel[ch] = std::fmax (grMaxPerChannel[ch], reductionDb (peaks[ch].ratio (foldsAt (settings.morph))));
}
} // namespace ostra
