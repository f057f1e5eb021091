// The processor's per-block signal chain: input trim, latency-aligned dry
// capture, clip target, drive, the oversampled clipper, punch, mix, automatic
// gain, output gain, monitors and the true-peak stage, then the meters.

#include "PluginProcessor.h"

#include "Latency.h"

#include <cmath>

namespace
{
using ostra::params::Index;

float levelDecibels (float peak) noexcept
{
    return peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}

float peakDecibels (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    return levelDecibels (buffer.getMagnitude (channel, 0, numSamples));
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
// filter, tracker and smoother downstream non-finite for good. Samples
// beyond +120 dBFS are held there, so that no gain or sum downstream can
// overflow either.
void replaceNonFiniteWithSilence (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    constexpr float largest = 1.0e6f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* x = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
            else
                x[i] = juce::jlimit (-largest, largest, x[i]);
    }
}

ostra::Clipper::Settings clipperSettingsFrom (const ostra::ParameterValues& p) noexcept
{
    ostra::Clipper::Settings s;
    s.ceiling = ostra::decibelsToGain (p[Index::clipCeiling]);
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
} // namespace

void QuenmireAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (buffer.getNumChannels(), maxChannels);
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // Hosts may exceed the block size they announced: work in pieces that
    // fit the buffers sized by preparation.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int length = std::min (maxBlockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (chunk);
    }
}

void QuenmireAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // The framework's default would pass the input through undelayed while
    // the host still compensates the reported latency.
    hostBypass = true;
    processBlock (buffer, midi);
    hostBypass = false;
}

void QuenmireAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();

    replaceNonFiniteWithSilence (buffer, c, n);

    const auto inL = peakDecibels (buffer, 0, n);
    ostra::PublishedMeters::publish (meters.inL, inL);
    ostra::PublishedMeters::publish (meters.inR, c > 1 ? peakDecibels (buffer, 1, n) : inL);

    const auto p = reader.read();
    const int k = p.oversamplingIndex();
    auto* os = k > 0 ? oversamplers[(size_t) k - 1].get() : nullptr;
    const int dryDelay = os != nullptr ? ostra::roundHalfToEven (os->getLatencyInSamples()) : 0;
    const int factor = os != nullptr ? (1 << k) : 1;

    clipper.setWorkingRate (sampleRate * factor);

    if (p.on (Index::bypass) || hostBypass)
        processBypassed (buffer, p, dryDelay);
    else
        processMain (buffer, p, os != nullptr ? k : 0, dryDelay);

    publishOutputMeters (buffer);
}

void QuenmireAudioProcessor::processBypassed (juce::AudioBuffer<float>& buffer, const ostra::ParameterValues& p, int dryDelay)
{
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();

    // The bypassed output is the dry signal aligned with the processed path,
    // so that toggling bypass never shifts the audio in time.
    readDelayedDry (buffer, delayedDry, c, n, dryDelay);
    for (int ch = 0; ch < c; ++ch)
        buffer.copyFrom (ch, 0, delayedDry, ch, 0, n);

    // With an unreachable ceiling and sample-peak detection the true-peak
    // stage only adds its own delay.
    truePeak.process (buffer.getArrayOfWritePointers(), c, n, 1'000'000.0f,
                      p[Index::masterRelease], false, p[Index::channelLink] / 100.0f);

    smoothers.inputTrim.setCurrentAndTargetValue (ostra::decibelsToGain (p[Index::inputTrim]));
    smoothers.outputGain.setCurrentAndTargetValue (ostra::decibelsToGain (p[Index::outGain]));
    smoothers.drive.setCurrentAndTargetValue (ostra::decibelsToGain (p[Index::clipDrive]));
    smoothers.autoGain.setCurrentAndTargetValue (1.0f);

    ostra::PublishedMeters::publish (meters.clipL, 0.0f);
    ostra::PublishedMeters::publish (meters.clipR, 0.0f);
    ostra::PublishedMeters::publish (meters.waveIn, std::max (meters.inL.load(), meters.inR.load()));
}

void QuenmireAudioProcessor::processMain (juce::AudioBuffer<float>& buffer, const ostra::ParameterValues& p,
                                          int oversamplingIndex, int dryDelay)
{
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();

    // 1. Input trim.
    auto* const* x = buffer.getArrayOfWritePointers();
    smoothers.inputTrim.setTargetValue (ostra::decibelsToGain (p[Index::inputTrim]));
    for (int i = 0; i < n; ++i)
    {
        const float g = smoothers.inputTrim.getNextValue();
        for (int ch = 0; ch < c; ++ch)
            x[ch][i] *= g;
    }

    // 2. Dry capture, aligned with what the oversampled path returns.
    readDelayedDry (buffer, delayedDry, c, n, dryDelay);

    // 3. Clip target and the drive learn, both on the previous block's
    //    clip readings.
    const float previousClipL = meters.clipL.load(), previousClipR = meters.clipR.load();
    const ostra::ClipTarget::Settings target { p.on (Index::targetOn), p[Index::targetAmount],
                                               p[Index::targetSpeed], p[Index::targetMaxDrive] };
    const float automaticDrive = clipTarget.process (previousClipL, previousClipR, n, target);
    addLearnBlock (std::max (previousClipL, previousClipR));

    // 4./5. Drive target, and the dry signal at the drive in force now.
    smoothers.drive.setTargetValue (ostra::decibelsToGain (p[Index::clipDrive] + automaticDrive));
    const float driveAtStart = smoothers.drive.getCurrentValue();
    for (int ch = 0; ch < c; ++ch)
    {
        drivenDry.copyFrom (ch, 0, delayedDry, ch, 0, n);
        drivenDry.applyGain (ch, 0, n, driveAtStart);
    }

    // 6. Dry level and the waveform's input tap.
    dryLevel = rmsOf (delayedDry, c, n);
    float drivenPeak = 0.0f;
    for (int ch = 0; ch < c; ++ch)
        drivenPeak = std::max (drivenPeak, drivenDry.getMagnitude (ch, 0, n));
    ostra::PublishedMeters::publish (meters.waveIn, levelDecibels (drivenPeak));

    // 7./8. The clipper, oversampled when a factor is chosen.
    auto settings = clipperSettingsFrom (p);
    for (int i = 0; i < n; ++i)
        driveRamp[(size_t) i] = smoothers.drive.getNextValue();

    float gainReduction[maxChannels] = { 0.0f, 0.0f };
    const float stereoLink = p[Index::clipStereoLink] / 100.0f;
    if (oversamplingIndex > 0)
    {
        auto& os = *oversamplers[(size_t) oversamplingIndex - 1];
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) c, (size_t) n);
        auto up = os.processSamplesUp (block);
        float* upChannels[maxChannels] = { up.getChannelPointer (0), c > 1 ? up.getChannelPointer (1) : nullptr };
        ostra::clipBlock (clipper, upChannels, c, (int) up.getNumSamples(), 1 << oversamplingIndex,
                          settings, driveRamp.data(), stereoLink, gainReduction);
        os.processSamplesDown (block);
    }
    else
    {
        ostra::clipBlock (clipper, buffer.getArrayOfWritePointers(), c, n, 1,
                          settings, driveRamp.data(), stereoLink, gainReduction);
    }
    ostra::PublishedMeters::publish (meters.clipL, gainReduction[0]);
    ostra::PublishedMeters::publish (meters.clipR, c > 1 ? gainReduction[1] : gainReduction[0]);

    // 9. What the clipper removed.
    for (int ch = 0; ch < c; ++ch)
    {
        const float* driven = drivenDry.getReadPointer (ch);
        const float* wet = buffer.getReadPointer (ch);
        float* residue = clipResidue.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            residue[i] = driven[i] - wet[i];
    }

    // 10. Punch Memory, detecting transients on the driven dry signal.
    const auto punchSettings = ostra::Punch::Settings::fromParameters (
        p.on (Index::punchOn), p[Index::punchAmount], p[Index::punchSensitivity], p[Index::punchAttack],
        p[Index::punchRelease], p[Index::punchFocus], p.on (Index::punchMonitor));
    punch.process (buffer.getArrayOfWritePointers(), drivenDry.getArrayOfReadPointers(), c, n, punchSettings);
    const bool transientMonitorActive = p.on (Index::punchOn) && p.on (Index::punchMonitor);

    // 11. Mix against the trimmed, aligned dry signal (without drive).
    smoothers.mix.setTargetValue (p[Index::clipMix] / 100.0f);
    const auto* const* dry = delayedDry.getArrayOfReadPointers();
    for (int i = 0; i < n; ++i)
    {
        const float m = smoothers.mix.getNextValue();
        for (int ch = 0; ch < c; ++ch)
            x[ch][i] = x[ch][i] * m + dry[ch][i] * (1.0f - m);
    }

    // 12./13. Automatic gain: only ever attenuates, by at most 12 dB.
    wetLevel = rmsOf (buffer, c, n);
    float autoGainTarget = 1.0f;
    if (p.on (Index::autoGain) && ! transientMonitorActive && wetLevel > 0.000001 && dryLevel > 0.000001)
        autoGainTarget = juce::jlimit (0.25f, 1.0f, (float) (dryLevel / wetLevel));
    smoothers.autoGain.setTargetValue (autoGainTarget);

    // 14. Output gain.
    smoothers.outputGain.setTargetValue (ostra::decibelsToGain (p[Index::outGain]));
    for (int i = 0; i < n; ++i)
    {
        const float a = smoothers.autoGain.getNextValue();
        const float o = smoothers.outputGain.getNextValue();
        for (int ch = 0; ch < c; ++ch)
            x[ch][i] *= a * o;
    }

    // 15. Monitors: the clip monitor wins over delta.
    if (p.on (Index::clipMonitor))
    {
        for (int ch = 0; ch < c; ++ch)
            buffer.copyFrom (ch, 0, clipResidue, ch, 0, n);
    }
    else if (p.on (Index::delta))
    {
        for (int ch = 0; ch < c; ++ch)
            buffer.addFrom (ch, 0, delayedDry, ch, 0, n, -1.0f);
    }

    // 16. True-peak stage: look-ahead limiting and the final clamp.
    truePeak.process (buffer.getArrayOfWritePointers(), c, n, ostra::decibelsToGain (p[Index::clipCeiling]),
                      p[Index::masterRelease], p.on (Index::truePeak), p[Index::channelLink] / 100.0f);
}

void QuenmireAudioProcessor::publishOutputMeters (const juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();

    const auto outL = peakDecibels (buffer, 0, n);
    const auto outR = c > 1 ? peakDecibels (buffer, 1, n) : outL;
    ostra::PublishedMeters::publish (meters.outL, outL);
    ostra::PublishedMeters::publish (meters.outR, outR);
    ostra::PublishedMeters::publish (meters.waveOut, std::max (outL, outR));
    ostra::PublishedMeters::publish (meters.truePeak, levelDecibels (truePeak.takeHeldLevel()));

    loudness.process (buffer.getArrayOfReadPointers(), c, n);
    ostra::PublishedMeters::publish (meters.lufsI, loudness.getIntegrated());
    ostra::PublishedMeters::publish (meters.lufsS, loudness.getShortTerm());
}

void QuenmireAudioProcessor::readDelayedDry (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                                             int numChannels, int numSamples, int delay) noexcept
{
    const int length = dryDelayLine.getNumSamples();
    const int channels = std::min (numChannels, maxChannels);
    if (length < 1)
    {
        for (int ch = 0; ch < channels; ++ch)
            destination.copyFrom (ch, 0, source, ch, 0, numSamples);
        return;
    }

    delay = juce::jlimit (0, length - 1, delay);
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = source.getReadPointer (ch);
        float* out = destination.getWritePointer (ch);
        float* ring = dryDelayLine.getWritePointer (ch);
        int write = dryDelayWritePosition;
        for (int i = 0; i < numSamples; ++i)
        {
            ring[write] = in[i];
            int read = write - delay;
            if (read < 0)
                read += length;
            out[i] = ring[read];
            if (++write == length)
                write = 0;
        }
    }
    dryDelayWritePosition = (dryDelayWritePosition + numSamples) % length;
}
