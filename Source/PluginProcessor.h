#pragma once

#include "DSP/ClipTarget.h"
#include "DSP/Clipper.h"
#include "DSP/Loudness.h"
#include "DSP/Punch.h"
#include "DSP/TruePeak.h"
#include "DriveLearn.h"
#include "Meters.h"
#include "ParameterReader.h"
#include "PresetManager.h"
#include "UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The plug-in's audio processor: lifecycle and latency, the signal chain,
// and the plug-in's own settings.
class QuenmireAudioProcessor : public juce::AudioProcessor,
                               private juce::Timer
{
public:
    // Where the processor keeps user files and asks for updates. Empty
    // members mean the defaults (the documents folder, the build's endpoint);
    // tests pass folders and addresses of their own.
    struct Options
    {
        juce::File userFolder;             // "<documents>/Harbor Works/QUENmire"
        juce::String updateBaseAddress;    // ".../api"
        int updateTimeoutMs = 15000;
    };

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
    const ostra::PublishedMeters& getMeters() const noexcept { return meters; }

    // The latency the current oversampling choice implies, from the values
    // the last preparation published. Safe on any thread.
    int computeLatency() const noexcept;

    // One step of the 40 ms housekeeping timer: re-reports a changed latency.
    void housekeepingTick();

    // The object's size as the plug-in's own code sees it: code built
    // elsewhere (tests, tools, hosts) must agree, or its settings differ.
    static std::size_t compiledObjectSize() noexcept;

    double getPreparedSampleRate() const noexcept { return sampleRate; }
    int getPreparedBlockSize() const noexcept { return maxBlockSize; }

    struct Smoothers
    {
        juce::LinearSmoothedValue<float> inputTrim, outputGain, drive, mix, autoGain;
    };
    const Smoothers& getSmoothers() const noexcept { return smoothers; }

    // --- Settings, A/B compare, presets, drive learn, update check -----------
    // Message thread only, except where noted. The natives of the editor
    // page call these with their argument arrays and pass the results on.
    // (ProcessorState.cpp, ProcessorAbCompare.cpp, ProcessorLearn.cpp,
    // ProcessorUpdateCheck.cpp)
    const juce::String& getPresetName() const noexcept { return presetName; }
    ostra::PresetManager& getPresetManager() noexcept { return *presetManager; }

    bool isEasyMode() const noexcept { return easyMode.load(); }
    void setEasyMode (bool easy) noexcept;
    int getUiScale() const noexcept { return uiScale.load(); }
    void setUiScale (int percent) noexcept;   // kept in 50..200
    bool isUpdateCheckEnabled() const noexcept { return updateCheck.load(); }

    // A/B compare.
    int getAbSlot() const noexcept { return abSlot.load(); }
    juce::ValueTree getAbSlotTree (int slot) const;
    void storeCurrentInto (int slot);
    juce::var abSetSlot (const juce::Array<juce::var>& args);     // -> int slot now current

    // Drive learn. "learnBegin" answers later through `completion` (nothing,
    // or {"drive": dB}); the others answer at once with nothing.
    void learnBegin (const juce::Array<juce::var>& args, std::function<void (juce::var)> completion);
    juce::var learnCancel (const juce::Array<juce::var>& args);
    juce::var learnApply (const juce::Array<juce::var>& args);
    void cancelLearn();
    // Ends a running learn without answering it: for the editor to call
    // when its page goes away.
    void abandonLearn();
    bool isLearning() const noexcept { return driveLearn.isRunning(); }

    // Audio thread, once per processed (not bypassed) block, with the larger
    // of the two clip readings last published (dB): feeds a running learn.
    // Lock-free, no allocation.
    void addLearnBlock (float clipDb) noexcept { driveLearn.addBlock (clipDb); }
    // Preparation and reset: the learn's sum starts again from zero.
    void restartLearnSum() noexcept { driveLearn.restartSum(); }

    // Update check.
    void checkForUpdate();
    juce::var setUpdateCheck (const juce::Array<juce::var>& args);
    juce::String getLatestVersion() const;
    using UpdateCheck = ostra::UpdateCheck;
    std::shared_ptr<UpdateCheck> getUpdateCheckRecord() const noexcept { return updateRecord; }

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
    bool hostBypass = false;      // set while the host's bypass runs a block
    double dryLevel = 0.0, wetLevel = 0.0;

    ostra::ClipTarget clipTarget;
    ostra::Clipper clipper;
    ostra::Punch punch;
    ostra::TruePeak truePeak;
    ostra::Loudness loudness;

    ostra::PublishedMeters meters;

    // --- Settings, A/B compare, presets, drive learn, update check -----------
    void initialiseSettings (const Options& options);
    void advanceDriveLearn();
    void startDeferredUpdateCheck();

    juce::String presetName { "Init" };
    std::atomic<bool> easyMode { true };
    std::atomic<bool> updateCheck { true };
    std::atomic<int> uiScale { 100 };
    std::atomic<int> abSlot { 0 };
    std::array<juce::ValueTree, 2> abSlots { juce::ValueTree ("A"), juce::ValueTree ("B") };
    std::unique_ptr<ostra::PresetManager> presetManager;
    ostra::DriveLearn driveLearn;

    std::shared_ptr<UpdateCheck> updateRecord = std::make_shared<UpdateCheck>();
    juce::String updateBaseAddress;
    int updateTimeoutMs = 15000;
    bool firstUpdateCheckPending = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuenmireAudioProcessor)
};
