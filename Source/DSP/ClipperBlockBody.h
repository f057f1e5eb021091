// The clipper's block routine without chaos, written once; Clipper.cpp
// builds it for the baseline instruction set and ClipperAvx2.cpp for AVX2
// (without FMA: every operation rounds as in the baseline, so both give the
// same samples bit for bit, only more of them per instruction). Everything
// here has internal linkage, so no instruction set's copy of a function can
// stand in for another's. Each function that runs per sample carries
// OSTRA_KERNEL_TARGET, the instruction set of the including file.
#pragma once

#include "DSP/BlockMax.h"
#include "DSP/ClipperKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#ifndef OSTRA_KERNEL_TARGET
#define OSTRA_KERNEL_TARGET
#endif

namespace ostra
{
namespace
{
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
inline bool shapingLeavesDc (const Clipper::Settings& s) noexcept
{
    const Character::Segment segment (clampTo (s.morph + 0.0f, 0.0f, 1.0f));
    const bool oddCurves = segment.first == 0 || (segment.first == 1 && segment.blend == 0.0f);
    return s.chaos > 0.0f || s.asymmetry != 0.0f || s.bias != 0.0f || s.harmonics > 0.0f || ! oddCurves;
}

struct BlockPlan
{
    BlockPlan (const Clipper::Settings& s) noexcept
        : ceiling (s.ceiling > 0.000001f ? s.ceiling : 0.000001f), colour (1.0f + 0.8f * s.color),
          asymmetry (clampTo (0.0f + s.asymmetry, -1.0f, 1.0f)), positiveGain (1.0f + 0.6f * asymmetry),
          negativeGain (1.0f - 0.6f * asymmetry), biasOffset (0.25f * s.bias), harmonics (s.harmonics),
          segment (clampTo (s.morph + 0.0f, 0.0f, 1.0f)), linkSegment (clampTo (s.morph, 0.0f, 1.0f))
    {
        // With no asymmetry or bias the curve input is the driven sample over
        // the ceiling, and Clean and Warm are exactly odd: the link's static
        // curve at |d| is then the main curve's output with d's sign removed.
        const bool oddCurves = segment.first == 0 || (segment.first == 1 && segment.blend == 0.0f);
        linkReusesCurve = asymmetry == 0.0f && biasOffset == 0.0f && oddCurves && segment.first == linkSegment.first
            && segment.blend == linkSegment.blend;
        leavesDc = shapingLeavesDc (s);
    }

    float ceiling, colour, asymmetry, positiveGain, negativeGain, biasOffset, harmonics;
    Character::Segment segment, linkSegment;
    bool linkReusesCurve = false;
    bool leavesDc = true;
};

// Curve `index` over n values, as Character::apply computes it (the same
// float operations, so the same results), here so that it is built for this
// file's instruction set.
OSTRA_KERNEL_TARGET inline void applyCurve (int index, const float* in, float* out, int n,
                                            const Character::Shape& shape) noexcept
{
    const Character::Shape s = shape;
    switch (index)
    {
        case 0:
            for (int i = 0; i < n; ++i)
                out[i] = Character::clean (in[i], s);
            break;
        case 1:
            for (int i = 0; i < n; ++i)
                out[i] = Character::warm (in[i], s);
            break;
        case 2:
            for (int i = 0; i < n; ++i)
                out[i] = Character::analog (in[i], s);
            break;
        default:
            for (int i = 0; i < n; ++i)
                out[i] = Character::fold (in[i], s);
            break;
    }
}

// The segment's curves over n values, blended, with harmonics added.
OSTRA_KERNEL_TARGET inline void shapeValues (const float* in, float* out, float* scratch, int n,
                                             const Character::Segment& segment, float harmonics,
                                             const Character::Shape& shape) noexcept
{
    applyCurve (segment.first, in, out, n, shape);
    if (segment.blend != 0.0f)
    {
        applyCurve (segment.first + 1, in, scratch, n, shape);
        const float f = segment.blend;
        for (int i = 0; i < n; ++i)
            out[i] = out[i] + (scratch[i] - out[i]) * f;
    }
    if (harmonics > 0.0f)
        for (int i = 0; i < n; ++i)
            out[i] = addHarmonics (out[i], harmonics);
}

// One channel's chunk up to the curve: driven samples d and the curve
// output y before the final clamp.
OSTRA_KERNEL_TARGET inline void driveAndShape (const float* x, const float* drive, int n, const BlockPlan& p,
                                               const Character::Shape& shape, float* d, float* y,
                                               float* scratch) noexcept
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
OSTRA_KERNEL_TARGET inline void staticGains (const float* d, const float* y, float* g, float* scratch, int n,
                                             const BlockPlan& p, const Character::Shape& shape) noexcept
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
OSTRA_KERNEL_TARGET inline const float* driveFor (const float* driveRamp, int start, int n, int factor,
                                                  float* storage) noexcept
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

// clipBlock without chaos (see Clipper.h): the steps without a
// sample-to-sample dependency run over arrays of one chunk; only the DC
// tracker runs sample by sample.
OSTRA_KERNEL_TARGET void runClipBlock (const ClipBlockJob& job) noexcept
{
    const Clipper::Settings& settings = *job.settings;
    const Character::Shape& shape = *job.shape;
    float* const* channels = job.channels;
    const int numChannels = job.numChannels;
    const int numSamples = job.numSamples;
    const int factor = job.factor;
    const float* driveRamp = job.driveRamp;
    const float stereoLink = job.stereoLink;
    const BlockPlan plan (settings);
    const int numCh = numChannels > 1 ? 2 : 1;
    const bool linked = numCh == 2 && stereoLink > 0.0f;
    const float link = stereoLink;
    const float c = plan.ceiling;
    const float dcCoefficient = job.dcCoefficient;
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
        // Shaping that leaves no DC adds +0 to a tracker at +0 (the curve's
        // output is finite), which keeps it at +0: nothing to run sample by
        // sample then.
        const bool settled = ! plan.leavesDc && std::bit_cast<std::uint32_t> (*job.dcTrackers[0]) == 0u
            && (numCh == 1 || std::bit_cast<std::uint32_t> (*job.dcTrackers[1]) == 0u);
        if (settled)
        {
            for (int ch = 0; ch < numCh; ++ch)
                std::fill (tracker[ch], tracker[ch] + n, 0.0f);
        }
        else if (numCh == 2)
        {
            float dc0 = *job.dcTrackers[0], dc1 = *job.dcTrackers[1];
            for (int i = 0; i < n; ++i)
            {
                dc0 += (follow * shaped[0][i] - dc0) * dcCoefficient;
                dc1 += (follow * shaped[1][i] - dc1) * dcCoefficient;
                tracker[0][i] = dc0;
                tracker[1][i] = dc1;
            }
            *job.dcTrackers[0] = dc0;
            *job.dcTrackers[1] = dc1;
        }
        else
        {
            float dc = *job.dcTrackers[0];
            for (int i = 0; i < n; ++i)
            {
                dc += (follow * shaped[0][i] - dc) * dcCoefficient;
                tracker[0][i] = dc;
            }
            *job.dcTrackers[0] = dc;
        }

        for (int ch = 0; ch < numCh; ++ch)
        {
            float* out = shaped[ch];
            const float* dc = tracker[ch];
            // Reduction before the DC removal (see processSample).
            for (int i = 0; i < n; ++i)
                curveOut[i] = c * out[i];
            peaks[ch].add (driven[ch], curveOut, n);
            // A settled tracker is +0: x - +0 is x and the divisor is 1, so
            // the output is the curve's output at the ceiling, bit for bit.
            if (settled)
                std::copy (curveOut, curveOut + n, out);
            else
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
                const float quieter = linkedFactor (firstLouder ? g0[i] : g1[i], firstLouder ? g1[i] : g0[i], link);
                const float first = firstLouder ? 1.0f : quieter;
                const float second = firstLouder ? quieter : 1.0f;
                out0[i] = out0[i] * first;
                out1[i] = out1[i] * second;
            }
        }

        for (int ch = 0; ch < numCh; ++ch)
            std::copy (shaped[ch], shaped[ch] + n, channels[ch] + start);
    }

    for (int ch = 0; ch < numCh; ++ch)
        job.gainReduction[ch] = std::fmax (job.gainReduction[ch],
                                           reductionDb (peaks[ch].ratio (foldsAt (settings.morph))));
}
} // namespace
} // namespace ostra
