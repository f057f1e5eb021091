/*
 * Checks the processor's fixed answers, the bus layouts it accepts, the latency it reports for
 * each oversampling choice and sample rate, and how preparation resets smoothers and meters. Each
 * test builds a fresh processor with isolatedOptions(), so no state passes between tests.
 * Oversampling is chosen by an index, and the default choice is index 2, the one that gives 186
 * samples at 44.1 kHz.
 */
#include "IsolatedOptions.h"
#include "Processor/Latency.h"
#include "Processor/PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
void setOversampling (QuenmireAudioProcessor& p, int index)
{
    auto* param = p.getParameterStore().getParameter ("oversampling");
    // No null check: the "oversampling" parameter must exist, or this dereferences null.
    param->setValueNotifyingHost (param->convertTo0to1 ((float) index));
}

// Counts the samples a smoother needs to reach a new target.
int rampLength (juce::LinearSmoothedValue<float> smoother)
{
    // The smoother is a copy, so moving its target here leaves the processor's own smoother
    // untouched. A step of 1 starts a ramp from any current value.
    smoother.setTargetValue (smoother.getTargetValue() + 1.0f);
    int steps = 0;
    // The step cap ends the loop even if the smoother never settles, so a broken ramp shows up as
    // a wrong count instead of a hang.
    while (smoother.isSmoothing() && steps < 10'000'000)
    {
        smoother.getNextValue();
        ++steps;
    }
    return steps;
}
} // namespace

TEST (ProcessorLifecycle, FixedAnswers)
{
    QuenmireAudioProcessor p { isolatedOptions() };
    EXPECT_EQ (p.getName(), "QUENmire");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorLifecycle, AcceptsEqualMonoOrStereoLayoutsOnly)
{
    QuenmireAudioProcessor p { isolatedOptions() };
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool ok;
    };
    // Only equal mono/mono and stereo/stereo pairs pass. Mismatched widths, 5.1, and a disabled
    // input are all refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Latency, OversampledPathIsMadeWhole)
{
    struct Case
    {
        double fractional;
        int factor;
        int whole;
        int extra;
    };
    // The whole value is the fractional latency rounded up. The extra value is the shortfall
    // counted in oversampled samples. For example, 59.5 at factor 4 gives 60 and (60 - 59.5) x 4 =
    // 2, and 66.125 at factor 16 gives 67 and 0.875 x 16 = 14.
    const Case cases[] = {
        { 49.0, 2, 49, 0 }, { 59.5, 4, 60, 2 }, { 64.25, 8, 65, 6 }, { 66.125, 16, 67, 14 }, { 0.0, 1, 0, 0 }
    };
    for (const auto& c : cases)
    {
        const auto a = ostra::alignedLatency (c.fractional, c.factor);
        EXPECT_EQ (a.baseSamples, c.whole) << c.fractional;
        EXPECT_EQ (a.extraOversampledSamples, c.extra) << c.fractional;
    }
}

TEST (Latency, FollowsOversamplingChoiceAndRate)
{
    struct Case
    {
        double rate;
        int index;
        int latency;
    };
    // At 44.1 kHz the totals are a base of 126 plus the rounded filter delay of each stage count
    // from the next test: 126 + 49 = 175, 126 + 60 = 186, 126 + 65 = 191, 126 + 67 = 193. At 48
    // kHz the base is 132, and 132 + 60 = 192.
    const Case cases[] = {
        { 44100.0, 0, 126 }, { 44100.0, 1, 175 }, { 44100.0, 2, 186 }, { 44100.0, 3, 191 },
        { 44100.0, 4, 193 }, { 48000.0, 0, 132 }, { 48000.0, 2, 192 },
    };
    for (const auto& c : cases)
    {
        QuenmireAudioProcessor p { isolatedOptions() };
        setOversampling (p, c.index);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate << " Hz, index " << c.index;
    }
}

TEST (Latency, OversamplersReportTheirFilterDelays)
{
    // The FIR half-band cascade's delays at the base rate for 1 to 4 stages.
    const float expected[] = { 49.0f, 59.5f, 64.25f, 66.125f };
    for (int stages = 1; stages <= 4; ++stages)
    {
        // Uses two channels, the equiripple FIR half-band filter, maximum quality and integer
        // latency off. This makes the library report the fractional delays that alignedLatency
        // then rounds.
        juce::dsp::Oversampling<float> os (2, (size_t) stages,
                                           juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        os.initProcessing (512);
        EXPECT_FLOAT_EQ (os.getLatencyInSamples(), expected[stages - 1]) << stages << " stages";
    }
}

TEST (Latency, TimerTickReportsAChangedChoiceWithoutNewPreparation)
{
    QuenmireAudioProcessor p { isolatedOptions() };
    p.prepareToPlay (44100.0, 256);
    ASSERT_EQ (p.getLatencySamples(), 186);

    // A parameter change alone leaves the reported latency unchanged; only housekeepingTick reads
    // the new choice and reports it.
    setOversampling (p, 0);
    EXPECT_EQ (p.getLatencySamples(), 186); // not before the tick
    p.housekeepingTick();
    EXPECT_EQ (p.getLatencySamples(), 126);

    setOversampling (p, 4);
    p.housekeepingTick();
    EXPECT_EQ (p.getLatencySamples(), 193);
}

TEST (Latency, NonFiniteOversamplingReadsAsFourTimes)
{
    QuenmireAudioProcessor p { isolatedOptions() };
    // Writing NaN straight into the raw value skips the parameter's range handling. The 186
    // expected here matches index 2, the four-times path.
    p.getParameterStore().getRawParameterValue ("oversampling")->store (std::numeric_limits<float>::quiet_NaN());
    p.prepareToPlay (44100.0, 64);
    EXPECT_EQ (p.getLatencySamples(), 186);
}

TEST (Preparation, SmootherRampLengths)
{
    struct Case
    {
        double rate;
        int fast;
        int slow;
    };
    // The fast ramps last 0.02 s and the auto-gain ramp 0.5 s at both rates: 882 / 44100 = 960 /
    // 48000 = 0.02, and 22050 / 44100 = 24000 / 48000 = 0.5.
    for (const auto& c : { Case { 44100.0, 882, 22050 }, Case { 48000.0, 960, 24000 } })
    {
        QuenmireAudioProcessor p { isolatedOptions() };
        p.prepareToPlay (c.rate, 512);
        const auto& s = p.getChain().getSmoothers();
        EXPECT_EQ (rampLength (s.inputTrim), c.fast);
        EXPECT_EQ (rampLength (s.outputGain), c.fast);
        EXPECT_EQ (rampLength (s.drive), c.fast);
        EXPECT_EQ (rampLength (s.mix), c.fast);
        EXPECT_EQ (rampLength (s.autoGain), c.slow);
    }
}

TEST (Preparation, SmoothersStartAtTheParameterValues)
{
    QuenmireAudioProcessor p { isolatedOptions() };
    auto& store = p.getParameterStore();
    store.getRawParameterValue ("inputTrim")->store (6.0f);
    store.getRawParameterValue ("outGain")->store (-120.0f);
    store.getRawParameterValue ("clipDrive")->store (std::numeric_limits<float>::infinity());
    store.getRawParameterValue ("clipMix")->store (40.0f);
    p.prepareToPlay (44100.0, 512);

    const auto& s = p.getChain().getSmoothers();
    // 6 dB becomes a linear gain of 10^(6/20) ≈ 1.995262. The smoother starts there without
    // ramping from a default.
    EXPECT_NEAR (s.inputTrim.getCurrentValue(), 1.995262f, 1e-5f);
    EXPECT_FALSE (s.inputTrim.isSmoothing());
    // -120 dB comes out as exactly zero gain, an infinite drive falls back to 1, and a 40 mix
    // becomes 0.4.
    EXPECT_EQ (s.outputGain.getCurrentValue(), 0.0f);
    EXPECT_EQ (s.drive.getCurrentValue(), 1.0f);
    EXPECT_FLOAT_EQ (s.mix.getCurrentValue(), 0.4f);
    EXPECT_EQ (s.autoGain.getCurrentValue(), 1.0f);
}

TEST (Preparation, ZeroRateAndBlockSizeFallBack)
{
    QuenmireAudioProcessor p { isolatedOptions() };
    // A zero rate falls back to 44100 and a zero block size to 1. Latency is then computed as for
    // the default choice at 44.1 kHz.
    p.prepareToPlay (0.0, 0);
    EXPECT_EQ (p.getChain().getSampleRate(), 44100.0);
    EXPECT_EQ (p.getChain().getMaxBlockSize(), 1);
    EXPECT_EQ (p.getLatencySamples(), 186);

    p.prepareToPlay (-48000.0, -5);
    EXPECT_EQ (p.getChain().getSampleRate(), 44100.0);
    EXPECT_EQ (p.getChain().getMaxBlockSize(), 1);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // A 64-sample block after preparing for 1 sample must be handled without overrunning the
    // prepared buffers.
    p.processBlock (buffer, midi); // longer than prepared: processed in pieces
    SUCCEED();
}

TEST (Preparation, MetersStartSilent)
{
    QuenmireAudioProcessor p { isolatedOptions() };
    p.prepareToPlay (44100.0, 512);
    const auto& m = p.getMeters();
    // First readings: levels start at -100, clip at 0, and loudness at -200.
    EXPECT_EQ (m.inL.load(), -100.0f);
    EXPECT_EQ (m.outR.load(), -100.0f);
    EXPECT_EQ (m.clipL.load(), 0.0f);
    EXPECT_EQ (m.truePeak.load(), -100.0f);
    EXPECT_EQ (m.lufsI.load(), -200.0f);
    EXPECT_EQ (m.lufsS.load(), -200.0f);
}

TEST (ProcessorLifecycle, CodeOutsideThePluginSeesTheSameObjectLayout)
{
    // Compares the size this test's compilation sees with the size reported by the processor's own
    // compiled code, so a header that builds differently in the two places fails here.
    EXPECT_EQ (sizeof (QuenmireAudioProcessor), QuenmireAudioProcessor::compiledObjectSize());
}

// A reset or a new preparation starts every measurement again: the readouts
// must say so instead of showing the loudness of what played before.
TEST (Preparation, ResetAndPreparationReturnEveryMeterToItsFirstReading)
{
    QuenmireAudioProcessor p { isolatedOptions() };
    const auto& m = p.getMeters();
    const auto playLoudly = [&p] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // 4 x 44100 / 512 = 344 blocks, about four seconds. At 0.0627 rad per sample the tone is
        // about 440 Hz at 44.1 kHz, with a peak of 0.9.
        for (int block = 0; block < 4 * 44100 / 512; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.9f * std::sin (0.0627f * (float) (block * 512 + i)));
            p.processBlock (buffer, midi);
        }
    };
    const auto expectFirstReadings = [&m] {
        for (auto* level : { &m.inL, &m.inR, &m.outL, &m.outR, &m.waveIn, &m.waveOut, &m.truePeak })
            EXPECT_EQ (level->load(), -100.0f);
        EXPECT_EQ (m.clipL.load(), 0.0f);
        EXPECT_EQ (m.clipR.load(), 0.0f);
        EXPECT_EQ (m.lufsI.load(), -200.0f);
        EXPECT_EQ (m.lufsS.load(), -200.0f);
    };

    p.prepareToPlay (44100.0, 512);
    playLoudly();
    // These preconditions prove the meters moved well away from their first readings, so the
    // checks after the reset can tell a reset from an unchanged meter.
    ASSERT_GT (m.lufsI.load(), -20.0f);
    ASSERT_GT (m.lufsS.load(), -20.0f);
    ASSERT_GT (m.outL.load(), -20.0f);

    {
        SCOPED_TRACE ("reset");
        p.reset();
        expectFirstReadings();
    }

    playLoudly();
    ASSERT_GT (m.lufsS.load(), -20.0f);
    {
        SCOPED_TRACE ("preparation");
        // The new rate and block size differ from the first preparation, so this also covers
        // preparing again with different settings.
        p.prepareToPlay (48000.0, 256);
        expectFirstReadings();
    }
}
