#pragma once

#include "DSP/ClipTarget.h"
#include "DSP/Clipper.h"
#include "DSP/DelayLine.h"
#include "DSP/Loudness.h"
#include "DSP/Oversampler.h"
#include "DSP/Punch.h"
#include "DSP/TruePeak.h"
#include "Processor/Latency.h"
#include "Processor/Meters.h"
#include "Processor/ParameterReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace ostra
{
class DriveLearn;

// Everything that runs on the audio thread, in chain order: input trim, the
// latency-aligned dry copy, the clip target, drive, the oversampled clipper,
// Punch Memory, mix, automatic gain, output gain, the monitors, the true-peak
// stage, then the meters. It owns its oversamplers, smoothers, buffers and
// stages; the processor prepares and resets it and runs it once per block
// with that block's parameter values.
//
// The output does not depend on how the host slices the audio: the work done
// at control rate (the clip target, the drive learn, the automatic gain's
// target) runs on a fixed grid of `controlInterval` samples counted across
// blocks, and everything else runs sample by sample.
class SignalChain
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int controlInterval = 64;

    struct Smoothers
    {
        juce::LinearSmoothedValue<float> inputTrim, outputGain, drive, mix, autoGain;
    };

    // `learn`, when given, receives the clip reading of every processed
    // (not bypassed) block.
    explicit SignalChain (DriveLearn* learn = nullptr);

    // Allocates every buffer, oversampler and stage for blocks of up to
    // `maxBlockSize` samples, starts the smoothers at the values `p` asks
    // for, then resets. A rate of 0 or less counts as 44.1 kHz.
    void prepare (double sampleRate, int maxBlockSize, const ParameterValues& p);

    // Silences every delay, filter and meter; the learn's sum restarts.
    void reset() noexcept;

    // Processes one block of one or two channels in place. Blocks longer
    // than prepared are taken in pieces. Never locks or allocates.
    void process (juce::AudioBuffer<float>& buffer, const ParameterValues& p) noexcept;

    // The latency in samples of an oversampling choice (the whole
    // oversampling delay plus the true-peak stage's), from the values the
    // last preparation published. Safe on any thread, also while preparing.
    int latencyFor (int oversamplingIndex) const noexcept;
    bool isPrepared() const noexcept { return prepared.load(); }

    // Safe on any thread.
    double getSampleRate() const noexcept { return publishedSampleRate.load(); }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    const PublishedMeters& getMeters() const noexcept { return meters; }
    const Smoothers& getSmoothers() const noexcept { return smoothers; }

private:
    void processPiece (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept;
    void processBypassed (juce::AudioBuffer<float>& block, const ParameterValues& p, int dryDelay) noexcept;
    void processActive (juce::AudioBuffer<float>& block, const ParameterValues& p, Oversampler* os,
                        int oversamplingIndex, int dryDelay) noexcept;

    // The steps of an active block, in chain order.
    void trimInput (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept;
    void captureDry (const juce::AudioBuffer<float>& block, int dryDelay) noexcept;
    void clip (juce::AudioBuffer<float>& block, const ParameterValues& p, Oversampler* os,
               int oversamplingIndex) noexcept;
    void captureDrivenDry (int numChannels, int n) noexcept;
    void captureClipResidue (const juce::AudioBuffer<float>& block, Oversampler* os) noexcept;
    bool restorePunch (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept;
    void mixWithDry (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept;
    void applyAutoAndOutputGain (juce::AudioBuffer<float>& block, const ParameterValues& p,
                                 bool transientMonitor) noexcept;
    void applyMonitors (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept;
    void limitTruePeak (juce::AudioBuffer<float>& block, const ParameterValues& p) noexcept;

    void publishInputMeters (const juce::AudioBuffer<float>& block) noexcept;
    void publishOutputMeters (const juce::AudioBuffer<float>& block) noexcept;

    // The control grid. `forEachControlSegment` splits the block's n samples
    // where control steps begin, starting `controlPhase` samples into a step.
    template <typename Segment>
    void forEachControlSegment (int n, Segment&& segment) const;
    // At the start of each control step: the clip target's automatic drive
    // and the drive learn, both on the previous step's clip reading, and the
    // drive smoother's new target.
    void beginControlStep (const ParameterValues& p) noexcept;
    void forgetControlStep() noexcept;

    // Every smoother jumps to the value `p` asks for (preparation and bypass).
    void jumpSmoothers (const ParameterValues& p, bool includingMix) noexcept;
    // A path that comes back into use starts from silence, not from what it
    // held the last time it ran.
    void useOversampling (int oversamplingIndex) noexcept;

    DriveLearn* learn = nullptr;

    double sampleRate = 44100.0;
    std::atomic<double> publishedSampleRate { 44100.0 };
    int maxBlockSize = 1;

    // 2x, 4x, 8x and 16x, indexed by the choice index minus one, each with
    // the extra delay of its oversampled signal that makes its latency whole.
    // The clip monitor's residue is taken at the high rate (what the clipper
    // removed there) and brought down by a second set, so that the filters'
    // pass-band ripple cancels out of it.
    std::array<Oversampler, 4> oversamplers, residueOversamplers;
    bool residueInUse = false;
    std::array<AlignedLatency, 4> oversamplingLatencies {};
    DelayLine oversampledAlignment;
    int oversamplingInUse = -1; // the choice of the last processed block; -1 after bypass or reset
    // Latencies published by preparation, so that the message thread never
    // reads them while they are being replaced.
    std::array<std::atomic<int>, 4> publishedOversamplingLatencies {};
    std::atomic<int> truePeakLatency { 0 };
    std::atomic<bool> prepared { false };

    juce::AudioBuffer<float> delayedDry, drivenDry, clipResidue;
    DelayLine dryDelay;
    Smoothers smoothers;
    std::vector<float> driveRamp; // the drive gain of each base-rate sample of a block
    std::vector<float> gainRamp, secondRamp;

    // Control grid state, carried across blocks.
    int controlPhase = 0;                                            // samples into the current step
    std::array<float, maxChannels> stepClip {}, previousStepClip {}; // largest clip reduction, dB
    double stepDrySquares = 0.0, stepWetSquares = 0.0;               // for the automatic gain
    int stepSampleCount = 0;

    ClipTarget clipTarget;
    Clipper clipper;
    Punch punch;
    TruePeak truePeak;
    Loudness loudness;

    PublishedMeters meters;
};
} // namespace ostra
