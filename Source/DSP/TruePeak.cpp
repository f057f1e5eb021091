#include "DSP/TruePeak.h"

#include "DSP/BlockMax.h"
#include "DSP/OnePole.h"
#include "DSP/TruePeakKernels.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace ostra
{
namespace
{
// A sample's gain also respects the levels of this many samples on either
// side: the gain is flat across a peak's neighbourhood, so interpolating
// the output around the peak sees one gain (the BS.1770 interpolator spans
// twelve samples).
constexpr int spread = 8;

// The detector's 2x stages (transition width, stop band): the first passes
// up to 0.48 of the sample rate; the second only has to keep the images of
// that band (above 1.52 of the sample rate) out.
constexpr float firstWidth = 0.02f, firstStop = -60.0f;
constexpr float secondWidth = 0.2f, secondStop = -70.0f;
constexpr int upsamplePiece = 256;

// Inputs run through the 4x detector when it is switched back on, so that
// its filters hold the recent signal (they remember about 100).
constexpr int detectorWarmUp = 112;

// Content in the top few hundredths of the band is where no detector that
// sees only a few dozen samples ahead can tell a tone from its mirror image
// above the Nyquist frequency: the up-sampler passes it at partial gain
// together with its image, and the two beat, so the detector can read a
// strong peak there far too low. The detector therefore adds a margin: this
// part of the envelope of the top band (a band-pass at unity on the Nyquist
// frequency, half at 0.478 of the rate, a tenth at 0.455, nothing below
// 0.44) from topBandHold samples before each sample to topBandReach after.
// The margin is what the measurements with a reference flat to 99 % of the
// band asked for on clipped sweeps, noise and squares, whose strongest
// partials or aliases land there; ordinary music has next to nothing there
// and is left as it was.
constexpr float topBandMargin = 0.45f;
constexpr double topBandHalfWidth = 0.025; // of the rate, before the window

// The band-pass's taps: a Hann-windowed low-pass shifted up to the Nyquist
// frequency; taps[0] is the centre, taps[k] the pair k samples either side.
std::vector<float> designTopBand()
{
    constexpr double pi = 3.14159265358979323846;
    std::vector<double> taps (topBandHalfLength + 1);
    double nyquistGain = 0.0;
    for (int k = 0; k <= topBandHalfLength; ++k)
    {
        const double lowPass = k == 0 ? 2.0 * topBandHalfWidth : std::sin (2.0 * pi * topBandHalfWidth * k) / (pi * k);
        const double window = 0.5 + 0.5 * std::cos (pi * k / (topBandHalfLength + 1));
        taps[static_cast<size_t> (k)] = (k % 2 == 0 ? 1.0 : -1.0) * lowPass * window;
        nyquistGain += (k == 0 ? 1.0 : 2.0) * lowPass * window;
    }
    std::vector<float> out (taps.size());
    for (size_t k = 0; k < taps.size(); ++k)
        out[k] = static_cast<float> (taps[k] / nyquistGain);
    return out;
}

// The gain aims this little under the ceiling (0.0001 dB), so that rounding
// in the gain's arithmetic never leaves a peak a hair above it.
constexpr float headroom = 0.99999f;

int lookaheadFor (double rate) noexcept
{
    return std::max (1, static_cast<int> (std::lround (rate * 0.0015)));
}

int latencyFor (int lookahead) noexcept
{
    return static_cast<int> (std::ceil (TruePeak::detectorLatency())) + lookahead;
}

// v limited to [lo, hi]; NaN gives lo.
inline float clampTo (float v, float lo, float hi) noexcept
{
    const float above = v > lo ? v : lo;
    return above < hi ? above : hi;
}

// v limited to [-c, c]; NaN gives 0.
inline float limitTo (float v, float c) noexcept
{
    const float outside = v > 0.0f ? c : (v < 0.0f ? -c : 0.0f);
    return std::fabs (v) <= c ? v : outside;
}

float largestMagnitude (const float* x, int n) noexcept
{
    return std::max (blockMax (x, n, 0.0f), -blockMin (x, n, 0.0f));
}
} // namespace

double TruePeak::detectorLatency() noexcept
{
    // Reported as the framework's 4x oversampler would, for compatibility.
    return FourTimesUpsampler::frameworkLatency();
}

TruePeak::TruePeak() : simdPath (widestSimdPath()), kernels (&truePeakKernels (simdPath))
{
    latency.store (latencyFor (lookahead));
}

bool TruePeak::useSimdPath (SimdPath path) noexcept
{
    if (! isSimdPathAvailable (path))
        return false;
    simdPath = path;
    kernels = &truePeakKernels (path);
    firstStage.useSimdPath (path);
    secondStage.useSimdPath (path);
    outputMeter.useSimdPath (path);
    return true;
}

void TruePeak::prepare (double newSampleRate, int /*numChannels*/, int maxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlock = std::max (1, maxBlockSize);
    lookahead = lookaheadFor (sampleRate);
    const int h = latencyFor (lookahead);

    // Point j of the 4x copy shows the input at base time (j - q) / 4. The
    // four points taken with input sample T lie at base times T - levelDelay
    // + 0, 1/4, 1/2 and 3/4: input sample T - levelDelay and the stretch up
    // to the next (the estimate around each point reaches an eighth either
    // side).
    const int q = halfBandEquirippleOrder (firstWidth, firstStop)
        + halfBandEquirippleOrder (secondWidth, secondStop) / 2;
    levelDelay = q / 4 + 1;
    upsampledOffset = q - 4 * levelDelay; // -4 .. -1
    // The BS.1770 interpolator's four points for sample n lie 5.875 to 5.125
    // samples back; fed from the line this far back, they fall in the same
    // stretch.
    bs1770Offset = levelDelay - 6;
    // The smoothed gain for input sample m is complete once the levels of
    // samples up to m + lookahead - 1 + spread have arrived, that is with
    // input sample m + levelDelay + lookahead - 1 + spread; it is used when
    // sample m leaves, with input sample m + h.
    gainDelay = h - (levelDelay + lookahead - 1 + spread);

    // The top band's margin for sample T - levelDelay reads the input up to
    // topBandHalfLength + topBandReach samples later: it must have arrived.
    assert (levelDelay >= topBandHalfLength + topBandReach);
    topBandTaps = designTopBand();
    topBand.assign (static_cast<size_t> (maxBlock + topBandHold + topBandReach), 0.0f);

    firstStage.prepare (designHalfBandEquiripple (firstWidth, firstStop), maxChannels);
    secondStage.prepare (designHalfBandEquiripple (secondWidth, secondStop), maxChannels);
    between.assign (static_cast<size_t> (2 * upsamplePiece), 0.0f);
    upsampled.assign (static_cast<size_t> (upsampledHistory + 4 * std::max (maxBlock, detectorWarmUp)), 0.0f);
    estimates.assign (static_cast<size_t> (8 * maxBlock + 2), 0.0f);
    bs1770.assign (static_cast<size_t> (maxBlock), 0.0f);

    for (size_t ch = 0; ch < maxChannels; ++ch)
    {
        delayLines[ch].assign (static_cast<size_t> (lineHistory + h + maxBlock), 0.0f);
        levels[ch].assign (static_cast<size_t> (maxBlock), 0.0f);
        windows[ch].prepare (lookahead + 2 * spread);
        released[ch].assign (static_cast<size_t> (lookahead + maxBlock), 1.0f);
        gainLines[ch].assign (static_cast<size_t> (gainDelay + maxBlock), 1.0f);
    }

    latency.store (h);
    prepared = true;
    reset();
}

void TruePeak::reset() noexcept
{
    for (size_t ch = 0; ch < maxChannels; ++ch)
    {
        std::fill (delayLines[ch].begin(), delayLines[ch].end(), 0.0f);
        std::fill (released[ch].begin(), released[ch].end(), 1.0f);
        std::fill (gainLines[ch].begin(), gainLines[ch].end(), 1.0f);
        upsampledTails[ch].fill (0.0f);
        if (prepared)
            windows[ch].reset (1.0f);
    }
    firstStage.reset();
    secondStage.reset();
    detectorCurrent = true; // silence in, silence remembered
    limitedInLine = 0;
    outputMeter.reset();
    clampExcess = 1.0f;
}

float TruePeak::takeClampExcess() noexcept
{
    const float excess = clampExcess;
    clampExcess = 1.0f;
    return excess;
}

void TruePeak::process (float* const* channels, int numChannels, int numSamples, float ceiling, float releaseMs,
                        bool detectorOn, float link) noexcept
{
    run (channels, numChannels, numSamples, ceiling, releaseMs, detectorOn, link, true);
}

void TruePeak::passThrough (float* const* channels, int numChannels, int numSamples, float ceiling, float releaseMs,
                            bool detectorOn, float link) noexcept
{
    run (channels, numChannels, numSamples, ceiling, releaseMs, detectorOn, link, false);
}

void TruePeak::run (float* const* channels, int numChannels, int numSamples, float ceiling, float releaseMs,
                    bool detectorOn, float link, bool applyGains) noexcept
{
    if (! prepared || numChannels <= 0 || numSamples <= 0)
        return;

    const int numCh = std::min (numChannels, maxChannels);
    const float c = clampTo (ceiling, 0.000001f, 3.0e38f);
    const float releaseCoefficient = onePoleCoefficient (1000.0 / std::max (static_cast<double> (releaseMs), 1.0),
                                                         sampleRate, true);
    const float linkAmount = clampTo (link, 0.0f, 1.0f);

    std::array<float*, maxChannels> chunk {};
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        for (int ch = 0; ch < numCh; ++ch)
            chunk[static_cast<size_t> (ch)] = channels[ch] + start;
        processChunk (chunk.data(), numCh, std::min (maxBlock, numSamples - start), c, releaseCoefficient, detectorOn,
                      linkAmount, applyGains);
    }
}

void TruePeak::warmUpDetector (int numCh) noexcept
{
    // The inputs the detector missed while it was off are still in the delay
    // lines: run the most recent of them through it so that its filters hold
    // what they would have held had they run all along.
    const int delay = latency.load (std::memory_order_relaxed);
    const int count = std::min (delay, detectorWarmUp);
    firstStage.reset();
    secondStage.reset();
    for (int ch = 0; ch < numCh; ++ch)
    {
        const auto idx = static_cast<size_t> (ch);
        float* up = upsampled.data() + upsampledHistory;
        upsample (ch, delayLines[idx].data() + lineHistory + delay - count, up, count);
        std::copy (up + 4 * count - upsampledHistory, up + 4 * count, upsampledTails[idx].begin());
    }
}

void TruePeak::upsample (int ch, const float* input, float* output, int n) noexcept
{
    for (int start = 0; start < n; start += upsamplePiece)
    {
        const int count = std::min (upsamplePiece, n - start);
        firstStage.process (ch, input + start, between.data(), count);
        secondStage.process (ch, between.data(), output + 4 * start, 2 * count);
    }
}

void TruePeak::upsampledLevels (int ch, const float* input, int n, float* level) noexcept
{
    const auto idx = static_cast<size_t> (ch);
    float* up = upsampled.data();
    std::copy (upsampledTails[idx].begin(), upsampledTails[idx].end(), up);
    upsample (ch, input, up + upsampledHistory, n);
    std::copy (up + 4 * n, up + 4 * n + upsampledHistory, upsampledTails[idx].begin());

    // The points for input sample i start at 4i + upsampledOffset; the
    // estimates need one more on either side.
    kernels->pointLevels (up + upsampledHistory + upsampledOffset - 1, estimates.data(), level, n);
}

void TruePeak::detect (int numCh, int n, bool detectorOn) noexcept
{
    const int delay = latency.load (std::memory_order_relaxed);
    for (int ch = 0; ch < numCh; ++ch)
    {
        const auto idx = static_cast<size_t> (ch);
        // x[i] is this block's input i; x[-k] the input k samples earlier.
        const float* x = delayLines[idx].data() + lineHistory + delay;
        float* level = levels[idx].data();
        if (! detectorOn)
        {
            const float* s = x - levelDelay;
            for (int i = 0; i < n; ++i)
                level[i] = std::fabs (s[i]);
            continue;
        }

        upsampledLevels (ch, x, n, level);
        float* standard = bs1770.data();
        kernels->bs1770Levels (x - bs1770Offset - bs1770History, standard, n);
        for (int i = 0; i < n; ++i)
            level[i] = std::max (level[i], standard[i]);
        kernels->addTopBandMargin (x - levelDelay, topBandTaps.data(), topBandMargin, topBand.data(), level, n);
    }
}

void TruePeak::smoothGains (int numCh, int n, float releaseCoefficient) noexcept
{
    const int length = lookahead;
    const double scale = 1.0 / length;

    // Per channel: the held minima in, the released gains (after `length`
    // earlier ones), the smoothed gains out, and the running sum of the
    // last `length` released gains, summed anew for every block so that
    // rounding cannot build up.
    struct Lane
    {
        const float* held;
        float* released;
        float* smoothed;
        double sum;
        float previous;
    };
    Lane lanes[maxChannels];
    for (int ch = 0; ch < numCh; ++ch)
    {
        const auto idx = static_cast<size_t> (ch);
        Lane& lane = lanes[ch];
        lane.held = levels[idx].data();
        lane.released = released[idx].data();
        lane.smoothed = gainLines[idx].data() + gainDelay;
        lane.sum = 0.0;
        for (int k = 0; k < length; ++k)
            lane.sum += lane.released[k];
        lane.previous = lane.released[length - 1];
    }

    // Release: straight down to a lower target, a one-pole towards a higher
    // one. Then the moving average over the last `length` released gains.
    const auto step = [length, scale, releaseCoefficient] (Lane& lane, int i) noexcept {
        const float target = lane.held[i];
        const float previous = lane.previous;
        const float next = target < previous ? target : previous + (target - previous) * releaseCoefficient;
        lane.released[length + i] = next;
        lane.previous = next;
        lane.sum += static_cast<double> (next) - static_cast<double> (lane.released[i]);
        lane.smoothed[i] = static_cast<float> (lane.sum * scale);
    };
    if (numCh > 1)
    {
        // Both channels in one loop: two independent chains side by side.
        for (int i = 0; i < n; ++i)
        {
            step (lanes[0], i);
            step (lanes[1], i);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            step (lanes[0], i);
    }

    for (int ch = 0; ch < numCh; ++ch)
        std::copy (lanes[ch].released + n, lanes[ch].released + n + length, lanes[ch].released);
}

void TruePeak::processChunk (float* const* channels, int numCh, int n, float c, float releaseCoefficient,
                             bool detectorOn, float link, bool applyGains) noexcept
{
    const int delay = latency.load (std::memory_order_relaxed);
    if (detectorOn && ! detectorCurrent)
        warmUpDetector (numCh);
    detectorCurrent = detectorOn;

    for (int ch = 0; ch < numCh; ++ch)
        std::copy (channels[ch], channels[ch] + n, delayLines[static_cast<size_t> (ch)].data() + lineHistory + delay);

    // Needed gains, then their minimum over the look-ahead and the samples
    // around it.
    detect (numCh, n, detectorOn);
    const float target = c * headroom;
    for (int ch = 0; ch < numCh; ++ch)
    {
        float* e = levels[static_cast<size_t> (ch)].data();
        for (int i = 0; i < n; ++i)
            e[i] = clampTo (target / e[i], 0.0f, 1.0f);
        windows[static_cast<size_t> (ch)].process (e, e, n);
    }

    if (numCh > 1 && link > 0.0f)
    {
        float* m0 = levels[0].data();
        float* m1 = levels[1].data();
        for (int i = 0; i < n; ++i)
        {
            const float linked = std::min (m0[i], m1[i]);
            m0[i] += (linked - m0[i]) * link;
            m1[i] += (linked - m1[i]) * link;
        }
    }

    smoothGains (numCh, n, releaseCoefficient);

    // Samples that came in to be limited are limited on their way out, even
    // when the stage lets the rest through unchanged.
    const int limited = applyGains ? n : std::min (limitedInLine, n);
    limitedInLine = applyGains ? delay : limitedInLine - limited;
    for (int ch = 0; ch < numCh; ++ch)
    {
        const auto idx = static_cast<size_t> (ch);
        // The block leaves from the front of the delay line with the gains
        // from the front of the gain line; both lines then move on.
        float* line = delayLines[idx].data() + lineHistory;
        float* gains = gainLines[idx].data();
        float* x = channels[ch];
        for (int i = 0; i < limited; ++i)
            x[i] = line[i] * gains[i];
        if (limited > 0)
            clampExcess = std::max (clampExcess, largestMagnitude (x, limited) / c);
        for (int i = 0; i < limited; ++i)
            x[i] = limitTo (x[i], c);
        std::copy (line + limited, line + n, x + limited);
        std::copy (line - lineHistory + n, line + n + delay, line - lineHistory);
        std::copy (gains + n, gains + n + gainDelay, gains);
    }

    outputMeter.process (channels, numCh, n);
}
} // namespace ostra
