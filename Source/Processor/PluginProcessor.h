#pragma once

#include "Processor/ParameterReader.h"
#include "Processor/SignalChain.h"
#include "Session/Session.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's audio processor: the parameters, the lifecycle and latency,
// the state blob and the editor. The audio runs through its signal chain;
// everything else it keeps lives in its session.
class QuenmireAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    using Options = ostra::Session::Options;

    QuenmireAudioProcessor();
    explicit QuenmireAudioProcessor (Options options);
    ~QuenmireAudioProcessor() override;

    // --- juce::AudioProcessor ------------------------------------------------
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    // A host's own bypass takes the same latency-aligned path as "bypass".
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;
    // "bypass" is the host's bypass switch too, so hosts list one Bypass and
    // their switch moves the page's button.
    juce::AudioProcessorParameter* getBypassParameter() const override { return parameters.getParameter ("bypass"); }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "QUENmire"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // --- The plug-in's own interface -----------------------------------------
    juce::AudioProcessorValueTreeState& getParameterStore() noexcept { return parameters; }
    ostra::Session& getSession() noexcept { return session; }
    const ostra::Session& getSession() const noexcept { return session; }
    const ostra::SignalChain& getChain() const noexcept { return chain; }
    const ostra::PublishedMeters& getMeters() const noexcept { return chain.getMeters(); }

    // The latency the current oversampling choice implies. Safe on any thread.
    int computeLatency() const noexcept;

    // One step of the 40 ms housekeeping timer: re-reports a changed latency,
    // then lets the session advance its learn and update check.
    void housekeepingTick();

    // The object's size as the plug-in's own code sees it: code built
    // elsewhere (tests, tools, hosts) must agree, or its settings differ.
    static std::size_t compiledObjectSize() noexcept;

private:
    void timerCallback() override { housekeepingTick(); }
    void reportLatency();

    juce::AudioProcessorValueTreeState parameters;
    ostra::ParameterReader reader;
    ostra::Session session;
    ostra::SignalChain chain { &session.getDriveLearn() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuenmireAudioProcessor)
};
