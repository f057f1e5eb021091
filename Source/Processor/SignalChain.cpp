/*
 * Runs the audio-thread chain: `process` cuts the host buffer into pieces no longer than the
 * prepared block size, and `processPiece` cleans each piece, meters its input, then takes either
 * the bypass path (the delayed dry signal plus the true-peak stage's pass-through) or the active
 * path of trim, dry capture, clipping, residue capture, Punch Memory, mix, gains, monitors and
 * true-peak limiting. The active steps share the prepared buffers `delayedDry`, `drivenDry` and
 * `clipResidue` and the ramps `driveRamp`, `gainRamp` and `secondRamp`, so their order matters:
 * `captureDrivenDry` needs the drive ramp `clip` wrote, and the mix, automatic gain and delta need
 * `delayedDry`. `clip` and `applyAutoAndOutputGain` walk the same control segments, and
 * `processPiece` advances `controlPhase` only after both have run. `prepare` must run before
 * `process`, because every buffer is sized there.
 */
#include "Processor/SignalChain.h"

#include "DSP/BlockMax.h"
#include "DSP/Decibels.h"
#include "Processor/GainRamp.h"
#include "Processor/Latency.h"
#include "Session/DriveLearn.h"

#include <cmath>

namespace ostra
{
namespace
{
using params::Index;

// The largest absolute sample among the channel's first numSamples, turned into decibels by
// meterDecibels.
float peakDecibels (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    return meterDecibels (buffer.getMagnitude (channel, 0, numSamples));
}

// A host may hand over NaN or infinity; one such sample would leave every
// filter, tracker and smoother downstream non-finite for good. Samples
// beyond +120 dBFS are held there, so that no gain or sum downstream can
// overflow either.
void replaceNonFiniteWithSilence (juce::AudioBuffer<float>& buffer) noexcept
{
    constexpr float largest = 1.0e6f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        // The isfinite test has to come first: jlimit alone would let NaN through, because every
        // comparison with NaN is false.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
            else
                x[i] = juce::jlimit (-largest, largest, x[i]);
    }
}

// Percent parameters become 0..1 (a softness of 50 gives 0.5), and the ceiling is turned from dB
// into gain. Drive stays at 1 because the per-sample drive reaches the clipper separately, through
// `driveRamp`. With character off, the character fields keep the Settings defaults, and chaos is 0
// whenever it is off.
Clipper::Settings clipperSettingsFrom (const ParameterValues& p) noexcept
{
    Clipper::Settings s;
    s.ceiling = decibelsToGain (p[Index::clipCeiling]);
    s.drive = 1.0f;
    s.softness = p[Index::clipSoftness] / 100.0f;
    if (p.on (Index::charOn))
    {
        s.morph = p[Index::charMorph] / 100.0f;
        s.color = p[Index::charColor] / 100.0f;
        s.asymmetry = p[Index::charAsymmetry] / 100.0f;
        s.harmonics = p[Index::charHarmonics] / 100.0f;
        s.bias = p[Index::charBias];
    }
    s.chaos = p.on (Index::chaosOn) ? p[Index::chaosAmount] / 100.0f : 0.0f;
    return s;
}

// Rounds down, so 0.02 s at 44.1 kHz gives 882 samples and 0.5 s at 48 kHz gives 24000.
int rampLength (double sampleRate, double seconds) noexcept
{
    return (int) std::floor (seconds * sampleRate);
}
} // namespace

// The learn pointer may be null; every use checks it first.
SignalChain::SignalChain (DriveLearn* learnToFeed) : learn (learnToFeed) {}

void SignalChain::prepare (double newSampleRate, int newMaxBlockSize, const ParameterValues& p)
{
    // Cleared first so that isPrepared reports false while the buffers are being replaced, and set
    // again only after the reset at the end.
    prepared.store (false);

    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    publishedSampleRate.store (sampleRate);
    // At least 1, so the piece loop in process always moves forward.
    maxBlockSize = std::max (1, newMaxBlockSize);

    int largestOversamplingLatency = 0;
    for (std::size_t slot = 0; slot < oversamplers.size(); ++slot)
    {
        // Slot 0 has one stage (2x) and slot 3 has four (16x); the factor of a slot is 1 <<
        // stages.
        const int stages = (int) slot + 1;
        oversamplers[slot].prepare (stages, maxChannels, maxBlockSize);
        residueOversamplers[slot].prepare (stages, maxChannels, maxBlockSize);
        oversamplingLatencies[slot] = alignedLatency (oversamplers[slot].getLatencyInSamples(), 1 << stages);
        publishedOversamplingLatencies[slot].store (oversamplingLatencies[slot].baseSamples);
        largestOversamplingLatency = std::max (largestOversamplingLatency, oversamplingLatencies[slot].baseSamples);
    }
    // The alignment line is sized with the 16x slot's extra delay and for a 16x-long block.
    oversampledAlignment.prepare (oversamplingLatencies.back().extraOversampledSamples,
                                  maxBlockSize << oversamplers.size());

    clipper.prepare (sampleRate);
    punch.prepare (sampleRate);
    clipTarget.prepare (sampleRate);
    truePeak.prepare (sampleRate, maxChannels, maxBlockSize);
    truePeakLatency.store (truePeak.getLatency());
    loudness.prepare (sampleRate);

    // Sized for two channels and one piece; processPiece never hands over more samples than this.
    delayedDry.setSize (maxChannels, maxBlockSize);
    drivenDry.setSize (maxChannels, maxBlockSize);
    clipResidue.setSize (maxChannels, maxBlockSize);
    // The longest base-rate oversampling latency is the largest delay, so the dry delay fits any
    // choice.
    dryDelay.prepare (largestOversamplingLatency, maxBlockSize);
    driveRamp.assign ((size_t) maxBlockSize, 1.0f);
    gainRamp.assign ((size_t) maxBlockSize, 1.0f);
    secondRamp.assign ((size_t) maxBlockSize, 1.0f);

    // Trim, output, drive and mix ramp over 20 ms; the automatic gain ramps over 500 ms.
    smoothers.inputTrim.reset (rampLength (sampleRate, 0.02));
    smoothers.outputGain.reset (rampLength (sampleRate, 0.02));
    smoothers.drive.reset (rampLength (sampleRate, 0.02));
    smoothers.mix.reset (rampLength (sampleRate, 0.02));
    smoothers.autoGain.reset (rampLength (sampleRate, 0.5));
    // Starts the smoothers at the requested values, mix included, so the first block does not ramp
    // in from defaults.
    jumpSmoothers (p, true);

    reset();
    prepared.store (true);
}

// Puts every stage back to silence. Setting oversamplingInUse to -1 makes the next active block
// reset the oversampler it picks, clearing residueInUse makes the residue oversampler restart, and
// setting controlPhase to 0 restarts the control grid.
void SignalChain::reset() noexcept
{
    clipper.reset();
    punch.reset();
    clipTarget.reset();
    if (learn != nullptr)
        learn->restartSum();
    truePeak.reset();
    loudness.reset();

    for (auto& os : oversamplers)
        os.reset();
    for (auto& os : residueOversamplers)
        os.reset();
    residueInUse = false;
    oversampledAlignment.clear();
    oversamplingInUse = -1;

    delayedDry.clear();
    drivenDry.clear();
    clipResidue.clear();
    dryDelay.clear();

    controlPhase = 0;
    forgetControlStep();

    meters.resetLevels();
}

// Reads only atomics, so a concurrent prepare cannot tear the values. The four published base
// latencies and the true-peak latency go to totalLatency.
int SignalChain::latencyFor (int oversamplingIndex) const noexcept
{
    int latencies[4];
    for (std::size_t i = 0; i < 4; ++i)
        latencies[i] = publishedOversamplingLatencies[i].load();
    return totalLatency (oversamplingIndex, latencies, truePeakLatency.load());
}

void SignalChain::process (juce::AudioBuffer<float>& buffer, const ParameterValues& p) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    // Channels beyond the second are left untouched. An empty buffer changes nothing, not even the
    // meters.
    const int numChannels = std::min (buffer.getNumChannels(), maxChannels);
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // Hosts may exceed the block size they announced: work in pieces that
    // fit the buffers sized by preparation.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int length = std::min (maxBlockSize, numSamples - start);
        // This buffer refers to the host's channel pointers from offset `start` and does not
        // allocate. For example, 1000 samples with a prepared size of 512 run as pieces of 512 and
        // 488.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processPiece (piece, p);
    }
}

void SignalChain::processPiece (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    // Cleaned before any meter, filter or smoother sees it.
    replaceNonFiniteWithSilence (block);
    publishInputMeters (block);

    // Index 0 means no oversampling; index k from 1 to 4 uses slot k-1 at a factor of 2^k, and its
    // base-rate latency delays the dry signal.
    const int k = p.oversamplingIndex();
    auto* os = k > 0 ? &oversamplers[(size_t) k - 1] : nullptr;
    const int dryDelaySamples = k > 0 ? oversamplingLatencies[(size_t) k - 1].baseSamples : 0;
    // Set on both paths, so the clipper knows the rate it runs at, for example 48 kHz with k = 2
    // gives 192 kHz.
    clipper.setWorkingRate (sampleRate * (1 << k));

    if (p.on (Index::bypass))
    {
        processBypassed (block, p, dryDelaySamples);
    }
    else
    {
        // Comes before processing, so a changed choice starts from cleared filter and alignment
        // state.
        useOversampling (k);
        processActive (block, p, os, k, dryDelaySamples);
    }

    // Both paths advance the phase, so the grid follows the absolute sample count even through
    // bypass; with a phase of 40 and a piece of 100, the next phase is 140 % 64 = 12.
    controlPhase = (controlPhase + block.getNumSamples()) % controlInterval;
    publishOutputMeters (block);
}

void SignalChain::processBypassed (juce::AudioBuffer<float>& block, const ParameterValues& p,
                                   int dryDelaySamples) noexcept
{
    // The bypassed output is the dry signal aligned with the processed path,
    // so that toggling bypass never shifts the audio in time.
    captureDry (block, dryDelaySamples);
    // The output becomes the trimless dry signal, delayed by the current choice's latency.
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        block.copyFrom (ch, 0, delayedDry, ch, 0, block.getNumSamples());

    // The true-peak stage adds its delay and nothing else, while its gains
    // keep following the signal for the moment processing resumes.
    truePeak.passThrough (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples(),
                          decibelsToGain (p[Index::clipCeiling]), p[Index::masterRelease], p.on (Index::truePeak),
                          p[Index::channelLink] / 100.0f);

    // Mix keeps its ramp while the others jump to their targets and the automatic gain jumps to 1,
    // so processing resumes without a ramp from stale values.
    jumpSmoothers (p, false);
    // Forces useOversampling to reset the oversampler on resume, and the stale clip readings and
    // RMS sums are dropped so that they cannot steer the clip target or the automatic gain.
    oversamplingInUse = -1;
    forgetControlStep();

    PublishedMeters::publish (meters.clipL, 0.0f);
    PublishedMeters::publish (meters.clipR, 0.0f);
    // With no drive applied, the waveform's input tap shows the louder input meter.
    PublishedMeters::publish (meters.waveIn, std::max (meters.inL.load(), meters.inR.load()));
}

void SignalChain::processActive (juce::AudioBuffer<float>& block, const ParameterValues& p, Oversampler* os,
                                 int oversamplingIndex, int dryDelaySamples) noexcept
{
    // The order matters: drivenDry needs the driveRamp that clip fills, Punch reads drivenDry, and
    // mix, automatic gain and delta read delayedDry.
    trimInput (block, p);
    captureDry (block, dryDelaySamples);
    clip (block, p, os, oversamplingIndex);
    captureDrivenDry (block.getNumChannels(), block.getNumSamples());
    captureClipResidue (block, os);
    const bool transientMonitor = restorePunch (block, p);
    mixWithDry (block, p);
    applyAutoAndOutputGain (block, p, transientMonitor);
    applyMonitors (block, p);
    limitTruePeak (block, p);
}

void SignalChain::trimInput (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    // gainRamp serves only as scratch here; later steps overwrite it.
    applySmoothedGain (smoothers.inputTrim, decibelsToGain (p[Index::inputTrim]), block.getArrayOfWritePointers(),
                       block.getNumChannels(), block.getNumSamples(), gainRamp.data());
}

// The dry signal, delayed to line up with what the oversampled path returns.
void SignalChain::captureDry (const juce::AudioBuffer<float>& block, int dryDelaySamples) noexcept
{
    dryDelay.process (block.getArrayOfReadPointers(), delayedDry.getArrayOfWritePointers(), block.getNumChannels(),
                      block.getNumSamples(), dryDelaySamples);
}

template <typename Segment>
void SignalChain::forEachControlSegment (int n, Segment&& segment) const
{
    // Splits n samples where steps begin. With controlPhase 40 and n 100 this gives (0, 24, begins
    // no, ends yes), then (24, 64, yes, yes), then (88, 12, yes, no). The member controlPhase is
    // not changed here.
    for (int start = 0, phase = controlPhase; start < n;)
    {
        const int length = std::min (n - start, controlInterval - phase);
        segment (start, length, phase == 0, phase + length == controlInterval);
        start += length;
        phase = (phase + length) % controlInterval;
    }
}

void SignalChain::beginControlStep (const ParameterValues& p) noexcept
{
    const ClipTarget::Settings target { p.on (Index::targetOn), p[Index::targetAmount], p[Index::targetSpeed],
                                        p[Index::targetMaxDrive] };
    // Works on the step that ended before this one, so each drive target lags the clip reading by
    // one step.
    const float automaticDrive = clipTarget.process (previousStepClip[0], previousStepClip[1], controlInterval, target);
    if (learn != nullptr)
        learn->addBlock (std::max (previousStepClip[0], previousStepClip[1]));
    // The drive target in dB is the Drive parameter plus the clip target's automatic drive.
    smoothers.drive.setTargetValue (decibelsToGain (p[Index::clipDrive] + automaticDrive));
}

void SignalChain::forgetControlStep() noexcept
{
    stepClip = {};
    previousStepClip = {};
    stepDrySquares = 0.0;
    stepWetSquares = 0.0;
    stepSampleCount = 0;
}

// The clipper, oversampled when a factor is chosen, one control step at a
// time: the drive's target follows the clip target at each step's start,
// and each base-rate sample's drive goes to driveRamp.
void SignalChain::clip (juce::AudioBuffer<float>& block, const ParameterValues& p, Oversampler* os,
                        int oversamplingIndex) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();
    const int factor = 1 << oversamplingIndex;
    auto settings = clipperSettingsFrom (p);
    const float stereoLink = p[Index::clipStereoLink] / 100.0f;

    // Without oversampling the clipper works in place on the block; for mono the second pointer is
    // null.
    float* work[maxChannels] = { block.getWritePointer (0), c > 1 ? block.getWritePointer (1) : nullptr };
    // The high-rate residue is taken only with oversampling and the clip monitor both on.
    const bool residueAtHighRate = os != nullptr && p.on (Index::clipMonitor);
    if (os != nullptr)
    {
        const auto& up = os->upsample (block.getArrayOfReadPointers(), c, n);
        for (int ch = 0; ch < c; ++ch)
            work[ch] = up[(size_t) ch];
        // Delays the oversampled signal in place by the extra high-rate samples, so that the
        // slot's total latency is a whole number of base samples.
        const int extra = oversamplingLatencies[(size_t) oversamplingIndex - 1].extraOversampledSamples;
        if (extra > 0)
            oversampledAlignment.process (work, work, c, n * factor, extra);
        if (residueAtHighRate)
        {
            // The residue's buffer starts as the signal the clipper gets.
            auto& residueOs = residueOversamplers[(size_t) oversamplingIndex - 1];
            // A residue oversampler that sat idle for the last piece restarts from silence rather
            // than from its old filter state.
            if (! residueInUse)
                residueOs.reset();
            const auto& residue = residueOs.highRateBuffer();
            for (int ch = 0; ch < c; ++ch)
                std::copy (work[ch], work[ch] + n * factor, residue[(size_t) ch]);
        }
    }

    // The largest gain reduction of each channel over the piece, for the clip meters.
    float blockClip[maxChannels] = { 0.0f, 0.0f };
    forEachControlSegment (n, [&] (int start, int length, bool beginsStep, bool endsStep) {
        if (beginsStep)
            beginControlStep (p);
        // Filled after beginControlStep, so the segment ramps toward the target of the step it
        // belongs to.
        fillRamp (smoothers.drive, driveRamp.data() + start, length);

        float gainReduction[maxChannels] = { 0.0f, 0.0f };
        // The high-rate segment starts at start × factor and spans length × factor samples, each
        // base sample's drive covering factor of them.
        float* segment[maxChannels] = { work[0] + start * factor, c > 1 ? work[1] + start * factor : nullptr };
        clipBlock (clipper, segment, c, length * factor, factor, settings, driveRamp.data() + start, stereoLink,
                   gainReduction);
        for (int ch = 0; ch < maxChannels; ++ch)
        {
            // For mono, both slots take channel 0's reading, so the clip target and the learn see
            // the same value.
            const float reading = gainReduction[ch < c ? ch : 0];
            stepClip[(size_t) ch] = std::max (stepClip[(size_t) ch], reading);
            blockClip[ch] = std::max (blockClip[ch], reading);
        }
        // A step split across pieces keeps adding to stepClip; only a finished step moves into
        // previousStepClip.
        if (endsStep)
        {
            previousStepClip = stepClip;
            stepClip = {};
        }
    });

    if (residueAtHighRate)
    {
        // What the clipper took off at the high rate: the driven signal
        // minus its output, brought down like the output itself.
        auto& residueOs = residueOversamplers[(size_t) oversamplingIndex - 1];
        const auto& residue = residueOs.highRateBuffer();
        for (int ch = 0; ch < c; ++ch)
        {
            float* r = residue[(size_t) ch];
            const float* clipped = work[ch];
            for (int i = 0; i < n; ++i)
            {
                const float drive = driveRamp[(size_t) i];
                // Each base sample's drive covers its factor high-rate samples: with factor 4,
                // sample 3 covers 12 to 15.
                for (int j = i * factor; j < (i + 1) * factor; ++j)
                    r[j] = r[j] * drive - clipped[j];
            }
        }
        residueOs.downsample (clipResidue.getArrayOfWritePointers(), c, n);
    }
    // Tells the next piece whether the residue oversampler's state carries on.
    residueInUse = residueAtHighRate;

    if (os != nullptr)
        os->downsample (block.getArrayOfWritePointers(), c, n);

    PublishedMeters::publish (meters.clipL, blockClip[0]);
    // For mono, the right meter repeats the left.
    PublishedMeters::publish (meters.clipR, c > 1 ? blockClip[1] : blockClip[0]);
}

// The dry signal at the drive of each sample (Punch Memory's detector and
// the clip monitor's reference), and the waveform's input tap.
void SignalChain::captureDrivenDry (int numChannels, int n) noexcept
{
    float drivenPeak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* dry = delayedDry.getReadPointer (ch);
        float* driven = drivenDry.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            driven[i] = dry[i] * driveRamp[(size_t) i];
        // The peak of the driven dry signal over both channels feeds the waveform's input tap.
        drivenPeak = std::max (drivenPeak, drivenDry.getMagnitude (ch, 0, n));
    }
    PublishedMeters::publish (meters.waveIn, meterDecibels (drivenPeak));
}

// What the clipper removed, for the clip monitor; with oversampling the
// clipper's step has already taken it at the high rate.
void SignalChain::captureClipResidue (const juce::AudioBuffer<float>& block, Oversampler* os) noexcept
{
    // With oversampling, clipResidue is refreshed in clip only when the monitor is on;
    // applyMonitors reads it only then.
    if (os != nullptr)
        return;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const float* driven = drivenDry.getReadPointer (ch);
        const float* wet = block.getReadPointer (ch);
        float* residue = clipResidue.getWritePointer (ch);
        // At the base rate the residue is the driven dry signal minus the clipper's output.
        for (int i = 0; i < block.getNumSamples(); ++i)
            residue[i] = driven[i] - wet[i];
    }
}

// Punch Memory, detecting transients on the driven dry signal. Returns
// whether its transient monitor replaces the output.
bool SignalChain::restorePunch (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    const auto settings = Punch::Settings::fromParameters (p.on (Index::punchOn), p[Index::punchAmount],
                                                           p[Index::punchSensitivity], p[Index::punchAttack],
                                                           p[Index::punchRelease], p[Index::punchFocus],
                                                           p.on (Index::punchMonitor));
    punch.process (block.getArrayOfWritePointers(), drivenDry.getArrayOfReadPointers(), block.getNumChannels(),
                   block.getNumSamples(), settings);
    // The monitor counts only while Punch itself is on.
    return p.on (Index::punchOn) && p.on (Index::punchMonitor);
}

// Mix against the trimmed, aligned dry signal (without drive).
void SignalChain::mixWithDry (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    const int n = block.getNumSamples();
    smoothers.mix.setTargetValue (p[Index::clipMix] / 100.0f);
    // Fully wet and settled: the blend would leave x unchanged, so the step is skipped.
    if (! smoothers.mix.isSmoothing() && juce::exactlyEqual (smoothers.mix.getTargetValue(), 1.0f))
        return;

    fillRamp (smoothers.mix, gainRamp.data(), n);
    const float* m = gainRamp.data();
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        float* x = block.getWritePointer (ch);
        const float* dry = delayedDry.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = x[i] * m[i] + dry[i] * (1.0f - m[i]);
    }
}

// Automatic gain and the output gain, as one gain per sample. At the end of
// each control step the automatic gain heads for the ratio of the step's dry
// and wet levels (RMS over both channels): it only ever attenuates, by at
// most 12 dB.
void SignalChain::applyAutoAndOutputGain (juce::AudioBuffer<float>& block, const ParameterValues& p,
                                          bool transientMonitor) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();
    // While Punch's transient monitor replaces the output, the automatic gain holds at unity.
    const bool automatic = p.on (Index::autoGain) && ! transientMonitor;

    forEachControlSegment (n, [&] (int start, int length, bool, bool endsStep) {
        for (int ch = 0; ch < c; ++ch)
        {
            stepDrySquares += sumOfSquares (delayedDry.getReadPointer (ch, start), length);
            stepWetSquares += sumOfSquares (block.getReadPointer (ch, start), length);
        }
        stepSampleCount += c * length;
        // Each segment's automatic gain ramp lands in gainRamp, replacing the trim scratch.
        fillRamp (smoothers.autoGain, gainRamp.data() + start, length);

        if (endsStep)
        {
            const double count = std::max (stepSampleCount, 1);
            const double dryLevel = std::sqrt (stepDrySquares / count);
            const double wetLevel = std::sqrt (stepWetSquares / count);
            float target = 1.0f;
            if (automatic && wetLevel > 0.000001 && dryLevel > 0.000001)
                target = juce::jlimit (0.25f, 1.0f, (float) (dryLevel / wetLevel));
            smoothers.autoGain.setTargetValue (target);
            // The sums restart at every step's end, even while automatic gain is off.
            stepDrySquares = stepWetSquares = 0.0;
            stepSampleCount = 0;
        }
    });

    smoothers.outputGain.setTargetValue (decibelsToGain (p[Index::outGain]));
    fillRamp (smoothers.outputGain, secondRamp.data(), n);
    // The output gain ramp is multiplied into the automatic gain ramp, so one pass applies both.
    for (int i = 0; i < n; ++i)
        gainRamp[(size_t) i] *= secondRamp[(size_t) i];
    applyRamp (block.getArrayOfWritePointers(), c, gainRamp.data(), n);
}

// The clip monitor wins over delta.
void SignalChain::applyMonitors (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    const int n = block.getNumSamples();
    // Both monitors come after the output gain and before the true-peak stage. The clip monitor
    // replaces the output with the residue; delta subtracts the aligned dry signal, leaving wet
    // minus dry.
    if (p.on (Index::clipMonitor))
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, clipResidue, ch, 0, n);
    }
    else if (p.on (Index::delta))
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            block.addFrom (ch, 0, delayedDry, ch, 0, n, -1.0f);
    }
}

// Look-ahead limiting to the ceiling, and the final clamp.
void SignalChain::limitTruePeak (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    // Runs last, on whatever the monitors left in the block.
    truePeak.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples(),
                      decibelsToGain (p[Index::clipCeiling]), p[Index::masterRelease], p.on (Index::truePeak),
                      p[Index::channelLink] / 100.0f);
}

void SignalChain::useOversampling (int oversamplingIndex) noexcept
{
    // Only a change of choice resets anything; moving to no oversampling just records the new
    // choice.
    if (oversamplingIndex == oversamplingInUse)
        return;
    // The newly chosen oversampler starts from silence, the alignment line is cleared, and the
    // residue oversampler is marked idle so that clip resets it.
    if (oversamplingIndex > 0)
        oversamplers[(size_t) oversamplingIndex - 1].reset();
    oversampledAlignment.clear();
    residueInUse = false;
    oversamplingInUse = oversamplingIndex;
}

// Drive jumps to the Drive parameter alone, without the clip target's automatic drive; automatic
// gain always jumps to 1.
void SignalChain::jumpSmoothers (const ParameterValues& p, bool includingMix) noexcept
{
    smoothers.inputTrim.setCurrentAndTargetValue (decibelsToGain (p[Index::inputTrim]));
    smoothers.outputGain.setCurrentAndTargetValue (decibelsToGain (p[Index::outGain]));
    smoothers.drive.setCurrentAndTargetValue (decibelsToGain (p[Index::clipDrive]));
    if (includingMix)
        smoothers.mix.setCurrentAndTargetValue (p[Index::clipMix] / 100.0f);
    smoothers.autoGain.setCurrentAndTargetValue (1.0f);
}

void SignalChain::publishInputMeters (const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const auto inL = peakDecibels (block, 0, n);
    PublishedMeters::publish (meters.inL, inL);
    // For mono, the right meter repeats the left.
    PublishedMeters::publish (meters.inR, block.getNumChannels() > 1 ? peakDecibels (block, 1, n) : inL);
}

void SignalChain::publishOutputMeters (const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();

    const auto outL = peakDecibels (block, 0, n);
    const auto outR = c > 1 ? peakDecibels (block, 1, n) : outL;
    PublishedMeters::publish (meters.outL, outL);
    PublishedMeters::publish (meters.outR, outR);
    PublishedMeters::publish (meters.waveOut, std::max (outL, outR));
    // The true-peak stage's held level is published in decibels.
    PublishedMeters::publish (meters.truePeak, meterDecibels (truePeak.takeHeldLevel()));

    // The loudness meter measures the final output of either path.
    loudness.process (block.getArrayOfReadPointers(), c, n);
    PublishedMeters::publish (meters.lufsI, loudness.getIntegrated());
    PublishedMeters::publish (meters.lufsS, loudness.getShortTerm());
}
} // namespace ostra
