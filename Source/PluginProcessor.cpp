#include "PluginProcessor.h"

#include "Latency.h"
#include "ParameterLayout.h"

namespace
{
constexpr int housekeepingIntervalMs = 40;
constexpr int maxChannels = 2;

// Look-ahead of the true-peak stage plus its fixed filter delay.
int truePeakLatencyFor (double rate)
{
    const auto lookahead = std::max (1L, std::lround (0.0015 * rate));
    return 60 + (int) lookahead;
}

float peakDecibels (const juce::AudioBuffer<float>& buffer, int channel, int numSamples)
{
    const auto peak = buffer.getMagnitude (channel, 0, numSamples);
    return peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f;
}
} // namespace

QuenmireAudioProcessor::QuenmireAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "QUENmire", ostra::createParameterLayout())
{
    bindParameterPointers();
    startTimer (housekeepingIntervalMs);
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

    truePeakLatency.store (truePeakLatencyFor (sampleRate));

    delayedDry.setSize (maxChannels, maxBlockSize);
    drivenDry.setSize (maxChannels, maxBlockSize);
    clipResidue.setSize (maxChannels, maxBlockSize);
    dryDelayLine.setSize (maxChannels, maxBlockSize + largestOversamplingLatency + 1);
    dryDelayWritePosition = 0;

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
}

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

void QuenmireAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();

    const auto inL = peakDecibels (buffer, 0, n);
    ostra::PublishedMeters::publish (meters.inL, inL);
    ostra::PublishedMeters::publish (meters.inR, c > 1 ? peakDecibels (buffer, 1, n) : inL);

    // The signal chain is added stage by stage; until then audio passes through.

    const auto outL = peakDecibels (buffer, 0, n);
    const auto outR = c > 1 ? peakDecibels (buffer, 1, n) : outL;
    ostra::PublishedMeters::publish (meters.outL, outL);
    ostra::PublishedMeters::publish (meters.outR, outR);
    ostra::PublishedMeters::publish (meters.waveOut, std::max (outL, outR));
}

juce::AudioProcessorEditor* QuenmireAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void QuenmireAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void QuenmireAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuenmireAudioProcessor();
}
