#include "Processor/SignalChain.h"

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

float peakDecibels (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    return meterDecibels (buffer.getMagnitude (channel, 0, numSamples));
}

// RMS over every sample of the first numChannels channels, summed in double.
double rmsOf (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    double sum = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            sum += (double) x[i] * (double) x[i];
    }
    return std::sqrt (sum / std::max (numChannels * numSamples, 1));
}

// A host may hand over NaN or infinity; one such sample would leave every
// filter, tracker and smoother downstream non-finite for good.
void replaceNonFiniteWithSilence (juce::AudioBuffer<float>& buffer) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
    }
}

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

int rampLength (double sampleRate, double seconds) noexcept
{
    return (int) std::floor (seconds * sampleRate);
}
} // namespace

SignalChain::SignalChain (DriveLearn* learnToFeed) : learn (learnToFeed)
{
}

void SignalChain::prepare (double newSampleRate, int newMaxBlockSize, const ParameterValues& p)
{
    prepared.store (false);

    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    publishedSampleRate.store (sampleRate);
    maxBlockSize = std::max (1, newMaxBlockSize);

    int largestOversamplingLatency = 0;
    for (std::size_t slot = 0; slot < oversamplers.size(); ++slot)
    {
        auto os = std::make_unique<Oversampler> ((size_t) maxChannels, slot + 1,
                                                 Oversampler::filterHalfBandFIREquiripple,
                                                 true,   // maximum quality
                                                 false); // fractional latency
        os->initProcessing ((size_t) maxBlockSize);
        const auto latency = os->getLatencyInSamples();
        oversamplers[slot] = std::move (os);
        oversamplerLatencies[slot].store (latency);
        largestOversamplingLatency = std::max (largestOversamplingLatency, roundHalfToEven (latency));
    }

    clipper.prepare (sampleRate);
    punch.prepare (sampleRate);
    clipTarget.prepare (sampleRate);
    truePeak.prepare (sampleRate, maxChannels, maxBlockSize);
    truePeakLatency.store (truePeak.getLatency());
    loudness.prepare (sampleRate);

    delayedDry.setSize (maxChannels, maxBlockSize);
    drivenDry.setSize (maxChannels, maxBlockSize);
    clipResidue.setSize (maxChannels, maxBlockSize);
    dryDelay.prepare (largestOversamplingLatency, maxBlockSize);
    driveRamp.assign ((size_t) maxBlockSize, 1.0f);
    gainRamp.assign ((size_t) maxBlockSize, 1.0f);
    secondRamp.assign ((size_t) maxBlockSize, 1.0f);

    smoothers.inputTrim.reset (rampLength (sampleRate, 0.02));
    smoothers.outputGain.reset (rampLength (sampleRate, 0.02));
    smoothers.drive.reset (rampLength (sampleRate, 0.02));
    smoothers.mix.reset (rampLength (sampleRate, 0.02));
    smoothers.autoGain.reset (rampLength (sampleRate, 0.5));
    jumpSmoothers (p, true);

    reset();
    prepared.store (true);
}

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
        if (os != nullptr)
            os->reset();

    delayedDry.clear();
    drivenDry.clear();
    clipResidue.clear();
    dryDelay.clear();
    dryLevel = 0.0;
    wetLevel = 0.0;

    meters.resetLevels();
}

int SignalChain::latencyFor (int oversamplingIndex) const noexcept
{
    float latencies[4];
    for (std::size_t i = 0; i < 4; ++i)
        latencies[i] = oversamplerLatencies[i].load();
    return totalLatency (oversamplingIndex, latencies, truePeakLatency.load());
}

void SignalChain::process (juce::AudioBuffer<float>& buffer, const ParameterValues& p) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), maxChannels);
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // Hosts may exceed the block size they announced: work in pieces that
    // fit the buffers sized by preparation.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int length = std::min (maxBlockSize, numSamples - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processPiece (piece, p);
    }
}

void SignalChain::processPiece (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    replaceNonFiniteWithSilence (block);
    publishInputMeters (block);

    const int k = p.oversamplingIndex();
    auto* os = k > 0 ? oversamplers[(size_t) k - 1].get() : nullptr;
    const int dryDelaySamples = os != nullptr ? roundHalfToEven (os->getLatencyInSamples()) : 0;
    clipper.setWorkingRate (sampleRate * (os != nullptr ? (1 << k) : 1));

    if (p.on (Index::bypass))
        processBypassed (block, p, dryDelaySamples);
    else
        processActive (block, p, os, os != nullptr ? k : 0, dryDelaySamples);

    publishOutputMeters (block);
}

void SignalChain::processBypassed (juce::AudioBuffer<float>& block, const ParameterValues& p, int dryDelaySamples) noexcept
{
    // The bypassed output is the dry signal aligned with the processed path,
    // so that toggling bypass never shifts the audio in time.
    captureDry (block, dryDelaySamples);
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        block.copyFrom (ch, 0, delayedDry, ch, 0, block.getNumSamples());

    // With an unreachable ceiling and sample-peak detection the true-peak
    // stage only adds its own delay.
    truePeak.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples(), 1'000'000.0f,
                      p[Index::masterRelease], false, p[Index::channelLink] / 100.0f);

    jumpSmoothers (p, false);

    PublishedMeters::publish (meters.clipL, 0.0f);
    PublishedMeters::publish (meters.clipR, 0.0f);
    PublishedMeters::publish (meters.waveIn, std::max (meters.inL.load(), meters.inR.load()));
}

void SignalChain::processActive (juce::AudioBuffer<float>& block, const ParameterValues& p, Oversampler* os,
                                 int oversamplingIndex, int dryDelaySamples) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();

    trimInput (block, p);
    captureDry (block, dryDelaySamples);
    const float automaticDrive = steerDrive (p, n);
    const float driveAtStart = rampDrive (p[Index::clipDrive] + automaticDrive, n);
    captureDrivenDry (c, n, driveAtStart);
    clip (block, p, os, oversamplingIndex);
    captureClipResidue (block);
    const bool transientMonitor = restorePunch (block, p);
    mixWithDry (block, p);
    applyAutoAndOutputGain (block, p, transientMonitor);
    applyMonitors (block, p);
    limitTruePeak (block, p);
}

void SignalChain::trimInput (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    applySmoothedGain (smoothers.inputTrim, decibelsToGain (p[Index::inputTrim]), block.getArrayOfWritePointers(),
                       block.getNumChannels(), block.getNumSamples(), gainRamp.data());
}

// The dry signal, delayed to line up with what the oversampled path returns.
void SignalChain::captureDry (const juce::AudioBuffer<float>& block, int dryDelaySamples) noexcept
{
    dryDelay.process (block.getArrayOfReadPointers(), delayedDry.getArrayOfWritePointers(), block.getNumChannels(),
                      block.getNumSamples(), dryDelaySamples);
}

// The clip target's automatic drive and the drive learn, both on the
// previous block's clip readings.
float SignalChain::steerDrive (const ParameterValues& p, int n) noexcept
{
    const float previousClipL = meters.clipL.load(), previousClipR = meters.clipR.load();
    const ClipTarget::Settings target { p.on (Index::targetOn), p[Index::targetAmount], p[Index::targetSpeed],
                                        p[Index::targetMaxDrive] };
    const float automaticDrive = clipTarget.process (previousClipL, previousClipR, n, target);
    if (learn != nullptr)
        learn->addBlock (std::max (previousClipL, previousClipR));
    return automaticDrive;
}

float SignalChain::rampDrive (float targetDb, int n) noexcept
{
    smoothers.drive.setTargetValue (decibelsToGain (targetDb));
    const float driveAtStart = smoothers.drive.getCurrentValue();
    fillRamp (smoothers.drive, driveRamp.data(), n);
    return driveAtStart;
}

// The dry signal at the drive in force now (Punch Memory's detector and the
// clip monitor's reference), the dry level for automatic gain, and the
// waveform's input tap.
void SignalChain::captureDrivenDry (int numChannels, int n, float driveAtStart) noexcept
{
    float drivenPeak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        drivenDry.copyFrom (ch, 0, delayedDry, ch, 0, n);
        drivenDry.applyGain (ch, 0, n, driveAtStart);
        drivenPeak = std::max (drivenPeak, drivenDry.getMagnitude (ch, 0, n));
    }
    dryLevel = rmsOf (delayedDry, numChannels, n);
    PublishedMeters::publish (meters.waveIn, meterDecibels (drivenPeak));
}

// The clipper, oversampled when a factor is chosen.
void SignalChain::clip (juce::AudioBuffer<float>& block, const ParameterValues& p, Oversampler* os,
                        int oversamplingIndex) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();
    auto settings = clipperSettingsFrom (p);
    const float stereoLink = p[Index::clipStereoLink] / 100.0f;
    float gainReduction[maxChannels] = { 0.0f, 0.0f };

    if (os != nullptr)
    {
        juce::dsp::AudioBlock<float> base (block.getArrayOfWritePointers(), (size_t) c, (size_t) n);
        auto up = os->processSamplesUp (base);
        float* upChannels[maxChannels] = { up.getChannelPointer (0), c > 1 ? up.getChannelPointer (1) : nullptr };
        clipBlock (clipper, upChannels, c, (int) up.getNumSamples(), 1 << oversamplingIndex, settings,
                   driveRamp.data(), stereoLink, gainReduction);
        os->processSamplesDown (base);
    }
    else
    {
        clipBlock (clipper, block.getArrayOfWritePointers(), c, n, 1, settings, driveRamp.data(), stereoLink,
                   gainReduction);
    }

    PublishedMeters::publish (meters.clipL, gainReduction[0]);
    PublishedMeters::publish (meters.clipR, c > 1 ? gainReduction[1] : gainReduction[0]);
}

// What the clipper removed, for the clip monitor.
void SignalChain::captureClipResidue (const juce::AudioBuffer<float>& block) noexcept
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const float* driven = drivenDry.getReadPointer (ch);
        const float* wet = block.getReadPointer (ch);
        float* residue = clipResidue.getWritePointer (ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
            residue[i] = driven[i] - wet[i];
    }
}

// Punch Memory, detecting transients on the driven dry signal. Returns
// whether its transient monitor replaces the output.
bool SignalChain::restorePunch (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    const auto settings = Punch::Settings::fromParameters (
        p.on (Index::punchOn), p[Index::punchAmount], p[Index::punchSensitivity], p[Index::punchAttack],
        p[Index::punchRelease], p[Index::punchFocus], p.on (Index::punchMonitor));
    punch.process (block.getArrayOfWritePointers(), drivenDry.getArrayOfReadPointers(), block.getNumChannels(),
                   block.getNumSamples(), settings);
    return p.on (Index::punchOn) && p.on (Index::punchMonitor);
}

// Mix against the trimmed, aligned dry signal (without drive).
void SignalChain::mixWithDry (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    const int n = block.getNumSamples();
    smoothers.mix.setTargetValue (p[Index::clipMix] / 100.0f);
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

// Automatic gain (only ever attenuates, by at most 12 dB) and the output
// gain, as one gain per sample.
void SignalChain::applyAutoAndOutputGain (juce::AudioBuffer<float>& block, const ParameterValues& p,
                                          bool transientMonitor) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();

    wetLevel = rmsOf (block, c, n);
    float autoGainTarget = 1.0f;
    if (p.on (Index::autoGain) && ! transientMonitor && wetLevel > 0.000001 && dryLevel > 0.000001)
        autoGainTarget = juce::jlimit (0.25f, 1.0f, (float) (dryLevel / wetLevel));
    smoothers.autoGain.setTargetValue (autoGainTarget);
    smoothers.outputGain.setTargetValue (decibelsToGain (p[Index::outGain]));

    fillRamp (smoothers.autoGain, gainRamp.data(), n);
    fillRamp (smoothers.outputGain, secondRamp.data(), n);
    for (int i = 0; i < n; ++i)
        gainRamp[(size_t) i] *= secondRamp[(size_t) i];
    applyRamp (block.getArrayOfWritePointers(), c, gainRamp.data(), n);
}

// The clip monitor wins over delta.
void SignalChain::applyMonitors (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept
{
    const int n = block.getNumSamples();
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
    truePeak.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples(),
                      decibelsToGain (p[Index::clipCeiling]), p[Index::masterRelease], p.on (Index::truePeak),
                      p[Index::channelLink] / 100.0f);
}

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
    PublishedMeters::publish (meters.truePeak, meterDecibels (truePeak.takeHeldLevel()));

    loudness.process (block.getArrayOfReadPointers(), c, n);
    PublishedMeters::publish (meters.lufsI, loudness.getIntegrated());
    PublishedMeters::publish (meters.lufsS, loudness.getShortTerm());
}
} // namespace ostra
