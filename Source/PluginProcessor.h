#pragma once

#include "DSP/Clipper.h"
#include "DSP/TruePeak.h"
#include "Meters.h"
#include "ParameterReader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The plug-in's audio processor: lifecycle and latency, the signal chain,
// and the plug-in's own settings.
class QuenmireAudioProcessor : public juce::AudioProcessor,
                               private juce::Timer
{
public:
    QuenmireAudioProcessor();
    ~QuenmireAudioProcessor() override;

    // --- juce::AudioProcessor ------------------------------------------------
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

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
    const ostra::PublishedMeters& getMeters() const noexcept { return meters; }

    // The latency the current oversampling choice implies, from the values
    // the last preparation published. Safe on any thread.
    int computeLatency() const noexcept;

    // One step of the 40 ms housekeeping timer: re-reports a changed latency.
    void housekeepingTick();

    // View settings the page reads and writes through the editor; saved with
    // the plug-in state. Written on the message thread only.
    std::atomic<int> uiScale { 100 };     // editor scale in percent, 50..200
    std::atomic<bool> easyMode { true };  // easy view (true) or advanced view

    double getPreparedSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return maxBlockSize; }

    struct Smoothers
    {
        juce::LinearSmoothedValue<float> inputTrim, outputGain, drive, mix, autoGain;
    };
    const Smoothers& getSmoothers() const noexcept { return smoothers; }

private:
    void timerCallback() override { housekeepingTick(); }

    void bindParameterPointers();

    // Signal chain (SignalChain.cpp).
    void processChunk (juce::AudioBuffer<float>& buffer);
    void processBypassed (juce::AudioBuffer<float>& buffer, const ostra::ParameterValues& p, int dryDelay);
    void processMain (juce::AudioBuffer<float>& buffer, const ostra::ParameterValues& p, int oversamplingIndex, int dryDelay);
    void publishOutputMeters (const juce::AudioBuffer<float>& buffer);
    void readDelayedDry (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                         int numChannels, int numSamples, int delay) noexcept;

public:
    static constexpr int maxChannels = 2;

private:

    juce::AudioProcessorValueTreeState parameters;
    ostra::ParameterReader reader;

    double sampleRate = 44100.0;
    int maxBlockSize = 1;

    // 2x, 4x, 8x and 16x oversamplers, indexed by the choice index minus one.
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 4> oversamplers;

    // Latencies published by preparation so the timer never touches the
    // oversamplers while they are being replaced.
    std::array<std::atomic<float>, 4> oversamplerLatencies {};
    std::atomic<int> truePeakLatency { 0 };
    std::atomic<bool> prepared { false };

    juce::AudioBuffer<float> delayedDry, drivenDry, clipResidue, dryDelayLine;
    int dryDelayWritePosition = 0;

    Smoothers smoothers;
    std::vector<float> driveRamp; // the drive gain of each base-rate sample of a block
    double dryLevel = 0.0, wetLevel = 0.0;

    ostra::Clipper clipper;
    ostra::TruePeak truePeak;

    ostra::PublishedMeters meters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuenmireAudioProcessor)
};
