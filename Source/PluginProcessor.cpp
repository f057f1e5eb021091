#include "PluginProcessor.h"

#include "PluginEditor.h"

#include "Latency.h"
#include "ParameterLayout.h"

namespace
{
constexpr int housekeepingIntervalMs = 40;
} // namespace

QuenmireAudioProcessor::QuenmireAudioProcessor() : QuenmireAudioProcessor (Options {})
{
}

QuenmireAudioProcessor::QuenmireAudioProcessor (Options options)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "QUENmire", ostra::createParameterLayout())
{
    bindParameterPointers();
    initialiseSettings (options);   // settings, preset folder, both A/B slots
    startTimer (housekeepingIntervalMs);
    // The first update check runs on the first timer tick, after the host
    // has had its chance to restore the state (ProcessorUpdateCheck.cpp).
}

QuenmireAudioProcessor::~QuenmireAudioProcessor()
{
    stopTimer();
}

void QuenmireAudioProcessor::bindParameterPointers()
{
    for (std::size_t i = 0; i < ostra::params::count; ++i)
    {
        const auto& spec = ostra::params::all[i];
        const auto id = juce::String::fromUTF8 (spec.id.data(), (int) spec.id.size());
        reader.bind ((ostra::params::Index) i, parameters.getRawParameterValue (id));
    }
}

bool QuenmireAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void QuenmireAudioProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    prepared.store (false);

    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    maxBlockSize = std::max (1, maximumExpectedSamplesPerBlock);

    int largestOversamplingLatency = 0;
    for (std::size_t slot = 0; slot < oversamplers.size(); ++slot)
    {
        auto os = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) maxChannels, slot + 1,
            juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
            true,   // maximum quality
            false); // fractional latency
        os->initProcessing ((size_t) maxBlockSize);
        oversamplers[slot] = std::move (os);

        const auto latency = oversamplers[slot]->getLatencyInSamples();
        oversamplerLatencies[slot].store (latency);
        largestOversamplingLatency = std::max (largestOversamplingLatency, ostra::roundHalfToEven (latency));
    }
    if (largestOversamplingLatency < 1)
        largestOversamplingLatency = 0;

    clipper.prepare (sampleRate);
    punch.prepare (sampleRate);
    clipTarget.prepare (sampleRate);
    restartLearnSum();

    truePeak.prepare (sampleRate, maxChannels, maxBlockSize);
    truePeakLatency.store (truePeak.getLatency());
    loudness.prepare (sampleRate);

    delayedDry.setSize (maxChannels, maxBlockSize);
    drivenDry.setSize (maxChannels, maxBlockSize);
    clipResidue.setSize (maxChannels, maxBlockSize);
    dryDelayLine.setSize (maxChannels, maxBlockSize + largestOversamplingLatency + 1);
    dryDelayWritePosition = 0;
    driveRamp.assign ((size_t) maxBlockSize, 1.0f);

    const auto p = reader.read();
    const auto rampSteps = (int) std::floor (0.02 * sampleRate);
    smoothers.inputTrim.reset (rampSteps);
    smoothers.outputGain.reset (rampSteps);
    smoothers.drive.reset (rampSteps);
    smoothers.mix.reset (rampSteps);
    smoothers.autoGain.reset ((int) std::floor (0.5 * sampleRate));
    smoothers.inputTrim.setCurrentAndTargetValue (ostra::decibelsToGain (p[ostra::params::inputTrim]));
    smoothers.outputGain.setCurrentAndTargetValue (ostra::decibelsToGain (p[ostra::params::outGain]));
    smoothers.drive.setCurrentAndTargetValue (ostra::decibelsToGain (p[ostra::params::clipDrive]));
    smoothers.mix.setCurrentAndTargetValue (p[ostra::params::clipMix] / 100.0f);
    smoothers.autoGain.setCurrentAndTargetValue (1.0f);

    reset();

    prepared.store (true);
    const auto latency = computeLatency();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void QuenmireAudioProcessor::reset()
{
    clipper.reset();
    punch.reset();
    clipTarget.reset();
    restartLearnSum();
    truePeak.reset();
    loudness.reset();

    for (auto& os : oversamplers)
        if (os != nullptr)
            os->reset();

    delayedDry.clear();
    drivenDry.clear();
    clipResidue.clear();
    dryDelayLine.clear();
    dryDelayWritePosition = 0;
    dryLevel = 0.0;
    wetLevel = 0.0;

    meters.resetLevels();
}

int QuenmireAudioProcessor::computeLatency() const noexcept
{
    float latencies[4];
    for (std::size_t i = 0; i < 4; ++i)
        latencies[i] = oversamplerLatencies[i].load();
    return ostra::totalLatency (reader.read().oversamplingIndex(), latencies, truePeakLatency.load());
}

void QuenmireAudioProcessor::housekeepingTick()
{
    if (prepared.load())
    {
        const auto latency = computeLatency();
        if (latency != getLatencySamples())
            setLatencySamples (latency);
    }

    advanceDriveLearn();
    startDeferredUpdateCheck();
}

juce::AudioProcessorEditor* QuenmireAudioProcessor::createEditor()
{
    return new QuenmireAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuenmireAudioProcessor();
}

std::size_t QuenmireAudioProcessor::compiledObjectSize() noexcept
{
    return sizeof (QuenmireAudioProcessor);
}
