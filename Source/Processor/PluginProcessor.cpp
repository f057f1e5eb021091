#include "Processor/PluginProcessor.h"

#include "Editor/PluginEditor.h"
#include "Processor/ParameterLayout.h"
#include "Session/PluginState.h"

namespace
{
constexpr int housekeepingIntervalMs = 40;

ostra::ParameterReader readerFor (juce::AudioProcessorValueTreeState& store)
{
    ostra::ParameterReader reader;
    for (std::size_t i = 0; i < ostra::params::count; ++i)
    {
        const auto& spec = ostra::params::all[i];
        const auto id = juce::String::fromUTF8 (spec.id.data(), (int) spec.id.size());
        reader.bind ((ostra::params::Index) i, store.getRawParameterValue (id));
    }
    return reader;
}
} // namespace

QuenmireAudioProcessor::QuenmireAudioProcessor() : QuenmireAudioProcessor (Options {}) {}

QuenmireAudioProcessor::QuenmireAudioProcessor (Options options)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "QUENmire", ostra::createParameterLayout()), reader (readerFor (parameters)),
      session (parameters, options)
{
    startTimer (housekeepingIntervalMs);
}

QuenmireAudioProcessor::~QuenmireAudioProcessor()
{
    stopTimer();
}

bool QuenmireAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void QuenmireAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    chain.prepare (sampleRate, maximumExpectedSamplesPerBlock, reader.read());
    reportLatency();
}

void QuenmireAudioProcessor::reset()
{
    chain.reset();
}

void QuenmireAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    for (auto ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    chain.process (buffer, reader.read());
}

void QuenmireAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The framework's default would pass the input through undelayed while
    // the host still compensates the reported latency.
    for (auto ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    auto p = reader.read();
    p[ostra::params::bypass] = 1.0f;
    chain.process (buffer, p);
}

int QuenmireAudioProcessor::computeLatency() const noexcept
{
    return chain.latencyFor (reader.read().oversamplingIndex());
}

void QuenmireAudioProcessor::reportLatency()
{
    const auto latency = computeLatency();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void QuenmireAudioProcessor::housekeepingTick()
{
    if (chain.isPrepared())
        reportLatency();

    session.tick (reader.readOne (ostra::params::targetAmount));
}

void QuenmireAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData = ostra::state::encode (parameters.copyState(), session.getSettings(), session.getAbSlotTrees());
}

void QuenmireAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto decoded = ostra::state::decode (data, sizeInBytes))
        session.restore (std::move (*decoded));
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
