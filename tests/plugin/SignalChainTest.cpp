/*
 * Runs audio through a prepared processor via the fixture and checks the signal against exact
 * references. It covers dry mix, bypass and host bypass alignment with the reported latency, the
 * clip monitor and delta, mono meters, non-finite input, long and empty blocks, the true-peak
 * ceiling, and freezing the learn under bypass. Most checks skip the first latency samples and
 * compare output sample i with input sample i - latency. Parameter changes made by set stay in
 * place across the loops inside a test.
 */
#include "ProcessorFixture.h"

#include "ReferenceTruePeak.h"
#include "TestMaterial.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

namespace
{
constexpr double twoPi = 6.283185307179586;

float sine (int i, double freq, double rate, float amp)
{
    return amp * (float) std::sin (twoPi * freq * i / rate);
}

// A loud, drum-like test signal: decaying low thumps and noise bursts.
juce::AudioBuffer<float> drumLoop (int channels, int samples, double rate, float gain)
{
    // The fixed seed makes every run produce the same loop, so the exact and bit-for-bit
    // comparisons are repeatable.
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> b (channels, samples);
    // A hit every 0.25 s (11025 samples at 44.1 kHz). It has a 55 Hz body that decays with a 0.03
    // s time constant and a noise snap that decays in 0.004 s; the right channel's snap is scaled
    // by 0.8.
    const int period = (int) (0.25 * rate);
    for (int i = 0; i < samples; ++i)
    {
        const int t = i % period;
        const float env = std::exp (-(float) t / (float) (0.03 * rate));
        const float body = std::sin ((float) (twoPi * 55.0 * t / rate)) * env;
        const float snap = noise (rng) * std::exp (-(float) t / (float) (0.004 * rate));
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, gain * (0.8f * body + 0.4f * snap * (ch == 0 ? 1.0f : 0.8f)));
    }
    return b;
}

float maxAbs (const juce::AudioBuffer<float>& b, int from = 0)
{
    // Starting from from lets callers skip a start-up region, as the non-finite test does after 15
    // blocks.
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < b.getNumSamples(); ++i)
            m = std::max (m, std::abs (b.getSample (ch, i)));
    return m;
}

class SignalChain : public ProcessorFixture
{};
} // namespace

TEST_F (SignalChain, ZeroSampleBlockChangesNothing)
{
    prepare();
    auto in = makeSignal (2, 512, [] (int, int i) { return sine (i, 1000.0, 44100.0, 0.5f); });
    render (in);
    const float inL = processor.getMeters().inL.load(), outL = processor.getMeters().outL.load();

    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    // An empty block must leave the published meters exactly as the last real block left them.
    EXPECT_EQ (processor.getMeters().inL.load(), inL);
    EXPECT_EQ (processor.getMeters().outL.load(), outL);
}

TEST_F (SignalChain, DryMixIsTheTrimmedInputDelayedByTheReportedLatency)
{
    // With the mix fully dry and auto gain off, the output should be only the trimmed input: -6 dB
    // is a gain of about 0.501.
    set ("clipMix", 0.0f);
    set ("autoGain", 0.0f);
    set ("inputTrim", -6.0f);
    set ("outGain", 0.0f);
    for (int os : { 0, 2, 4 })
    {
        SCOPED_TRACE (os);
        set ("oversampling", (float) os);
        // Preparing again after each oversampling choice makes the reported latency follow the new
        // choice.
        prepare (44100.0, 256);
        const int latency = processor.getLatencySamples();

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        auto in = makeSignal (2, 8192, [&] (int, int) { return d (rng); });
        const auto out = render (in, 256);

        // Recomputed here in float with the same dB-to-gain formula, to compare within 1e-6.
        const float trim = std::pow (10.0f, -6.0f / 20.0f);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < 8192; ++i)
                worst = std::max (worst, std::abs (out.getSample (ch, i) - trim * in.getSample (ch, i - latency)));
        EXPECT_LT (worst, 1e-6f);
    }
}

TEST_F (SignalChain, ClipMonitorPlaysExactlyTheResidue)
{
    // With the clip monitor on, the output is what the clipper removed, and
    // neither output gain nor automatic gain touch it.
    set ("clipDrive", 12.0f);
    set ("outGain", -12.0f);
    set ("oversampling", 0.0f);
    set ("truePeak", 0.0f);
    set ("clipCeiling", 0.0f);
    prepare (44100.0, 512);
    const int latency = processor.getLatencySamples();
    auto in = makeSignal (2, 4096, [] (int, int i) { return sine (i, 220.0, 44100.0, 0.3f); });

    auto monitored = in;
    set ("clipMonitor", 1.0f);
    monitored = render (monitored);

    // Reference: the same processor state without monitors gives the wet
    // signal; the residue is driven dry (input x drive) minus the clipped signal.
    QuenmireAudioProcessor reference { isolatedOptions() };
    // Copies every ranged parameter's normalized value, so the reference starts from the same
    // settings as the monitored processor.
    for (auto* param : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ranged->setValueNotifyingHost (
                processor.getParameterStore().getParameter (ranged->getParameterID())->getValue());
    reference.getParameterStore().getParameter ("clipMonitor")->setValueNotifyingHost (0.0f);
    // The reference turns the monitor off and resets output and auto gain, the two stages the
    // monitored output skips, so wet is the clipped signal itself.
    reference.getParameterStore().getParameter ("outGain")->setValueNotifyingHost (0.5f);
    reference.getParameterStore().getParameter ("autoGain")->setValueNotifyingHost (0.0f);
    reference.prepareToPlay (44100.0, 512);
    auto wet = in;
    for (int start = 0; start < 4096; start += 512)
    {
        juce::AudioBuffer<float> block (wet.getArrayOfWritePointers(), 2, start, 512);
        reference.processBlock (block, midi);
    }

    // 12 dB of drive is a factor of 10^(12/20) ≈ 3.98.
    const float drive = std::pow (10.0f, 12.0f / 20.0f);
    float worst = 0.0f, largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency + 1000; i < 4096; ++i)
        {
            const float residue = drive * in.getSample (ch, i - latency) - wet.getSample (ch, i);
            worst = std::max (worst, std::abs (monitored.getSample (ch, i) - residue));
            largest = std::max (largest, std::abs (residue));
        }
    EXPECT_GT (largest, 0.1f); // the clipper did remove something
    EXPECT_LT (worst, 1e-5f);
}

TEST_F (SignalChain, ClipMonitorWinsOverDelta)
{
    set ("clipDrive", 12.0f);
    set ("oversampling", 0.0f);
    prepare (44100.0, 512);
    auto in = makeSignal (2, 4096, [] (int, int i) { return sine (i, 220.0, 44100.0, 0.3f); });

    set ("clipMonitor", 1.0f);
    const auto residueOnly = render (in);
    // Resetting between the two renders makes both start from the same state, so they can be
    // compared bit for bit.
    processor.reset();
    set ("delta", 1.0f);
    const auto both = render (in);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (both.getSample (ch, i), residueOnly.getSample (ch, i)) << ch << ":" << i;
}

TEST_F (SignalChain, MonoPublishesEqualLeftAndRightMeters)
{
    set ("clipDrive", 12.0f);
    prepare (44100.0, 512, 1);
    auto in = makeSignal (1, 2048, [] (int, int i) { return sine (i, 100.0, 44100.0, 0.9f); });
    render (in);
    const auto& m = processor.getMeters();
    EXPECT_GT (m.inL.load(), -10.0f);
    EXPECT_EQ (m.inL.load(), m.inR.load());
    EXPECT_EQ (m.outL.load(), m.outR.load());
    // A 0.9 sine driven by 12 dB must show more than 1 on the clip meter, and the mono channel is
    // copied to both sides of every meter.
    EXPECT_GT (m.clipL.load(), 1.0f);
    EXPECT_EQ (m.clipL.load(), m.clipR.load());
}

TEST_F (SignalChain, NonFiniteInputNeverPoisonsTheState)
{
    set ("clipDrive", 6.0f);
    set ("punchAmount", 50.0f);
    for (int os : { 0, 2, 4 })
    {
        SCOPED_TRACE (os);
        set ("oversampling", (float) os);
        prepare (48000.0, 256);
        auto in = makeSignal (2, 256 * 20, [] (int ch, int i) { return sine (i, 300.0 + 50 * ch, 48000.0, 0.5f); });
        // NaN and both infinities land on different channels and samples, within the second and
        // third blocks of 256.
        in.setSample (0, 300, std::numeric_limits<float>::quiet_NaN());
        in.setSample (1, 301, std::numeric_limits<float>::infinity());
        in.setSample (0, 700, -std::numeric_limits<float>::infinity());
        const auto out = render (in, 256);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << ch << ":" << i;
        // Still carrying the signal afterwards.
        EXPECT_GT (maxAbs (out, 256 * 15), 0.1f);
        EXPECT_TRUE (std::isfinite (processor.getMeters().outL.load()));
    }
}

TEST_F (SignalChain, BypassIsAlignedWithTheProcessedPath)
{
    set ("clipMix", 0.0f);
    set ("autoGain", 0.0f);
    for (int os : { 0, 3 })
    {
        SCOPED_TRACE (os);
        set ("oversampling", (float) os);
        set ("bypass", 0.0f);
        prepare (44100.0, 128);
        std::mt19937 rng (99);
        std::uniform_real_distribution<float> d (-0.4f, 0.4f);
        auto in = makeSignal (2, 128 * 40, [&] (int, int) { return d (rng); });

        const auto processed = render (in, 128);
        processor.reset();
        set ("bypass", 1.0f);
        const auto bypassed = render (in, 128);

        // Read after rendering; the latency was fixed by prepare and does not change while bypass
        // is on.
        const int latency = processor.getLatencySamples();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < in.getNumSamples(); ++i)
            {
                ASSERT_NEAR (bypassed.getSample (ch, i), in.getSample (ch, i - latency), 1e-6f) << ch << ":" << i;
                // With a dry mix and no auto gain, the processed path must match the bypassed one,
                // so bypass changes neither delay nor level.
                ASSERT_NEAR (processed.getSample (ch, i), bypassed.getSample (ch, i), 1e-6f) << ch << ":" << i;
            }
        EXPECT_EQ (processor.getMeters().clipL.load(), 0.0f);
    }
}

// Bypass in the middle of hard limiting, and back: the samples already on
// their way when bypass starts still leave limited; within the latency the
// output becomes the input delayed by the latency, bit for bit; and the
// samples that came in during the bypass leave within the ceiling once
// processing resumes. True peaks on the tests' BS.1770 meter, measured on
// each part without the edges of the cuts.
TEST_F (SignalChain, BypassInTheMiddleOfLimitingIsTheDelayedInputAndResumesWithinTheCeiling)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    set ("clipDrive", 12.0f);
    set ("outGain", 6.0f);
    prepare (rate, block);
    // With the loop below, the bypass runs from sample 128 x 95 = 12160 to sample 128 x 189 =
    // 24192.
    const int latency = processor.getLatencySamples();

    const auto drums = material::drums (rate, 0.9, 1.4f); // +3 dBFS peaks: over the ceiling when bypassed
    juce::AudioBuffer<float> in (2, (int) drums.size());
    in.copyFrom (0, 0, drums.left.data(), in.getNumSamples());
    in.copyFrom (1, 0, drums.right.data(), in.getNumSamples());
    // A snare starts at 0.25 s, on its way out when bypass starts; a kick at
    // 0.5 s, on its way out when bypass ends.
    const int bypassFrom = block * 95, bypassTo = block * 189;
    // The output at bypassFrom left the input latency samples earlier, before 12000 (0.25 s at 48
    // kHz), so the snare is already inside the processor when bypass starts.
    ASSERT_LT (bypassFrom - latency, 12000);
    ASSERT_LE (bypassTo - latency, 24000);

    auto out = in;
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        // Bypass is switched on whole-block boundaries, so the switch happens exactly at
        // bypassFrom and bypassTo.
        set ("bypass", start >= bypassFrom && start < bypassTo ? 1.0f : 0.0f);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start,
                                       std::min (block, out.getNumSamples() - start));
        processor.processBlock (view, midi);
    }

    const auto dBTP = [] (const float* y, std::size_t n, int from, int to) {
        return reference::decibels (reference::bs1770Peak (y, n, (std::size_t) from, (std::size_t) to));
    };
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const float* y = out.getReadPointer (ch);
        const auto n = (std::size_t) out.getNumSamples();

        // Where the output has become the delayed input, bit for bit, for the
        // rest of the bypass.
        const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
        int delayedFrom = bypassTo;
        // Walks back from the end of the bypass while the output still equals the delayed input.
        // delayedFrom stops at the first sample of that unbroken run.
        while (delayedFrom > bypassFrom && same (y[delayedFrom - 1], in.getSample (ch, delayedFrom - 1 - latency)))
            --delayedFrom;
        EXPECT_LE (delayedFrom, bypassFrom + latency);

        // The part before the handover stays within -0.3 dBTP plus 0.01 of tolerance. The delayed
        // part goes above 0 dBTP, showing the hot material really passes through unlimited.
        EXPECT_LE (dBTP (y, n, 0, delayedFrom), -0.3 + 0.01);
        EXPECT_GT (dBTP (y, n, delayedFrom, bypassTo), 0.0);
        EXPECT_LE (dBTP (y, n, bypassTo, (int) n), -0.3 + 0.01);
    }
}

TEST_F (SignalChain, BlocksLongerThanPreparedAreProcessedInPieces)
{
    set ("clipDrive", 9.0f);
    prepare (44100.0, 64);
    auto in = drumLoop (2, 4096, 44100.0, 1.0f);

    // A second processor with the same drive and preparation, so both start from an identical
    // fresh state.
    QuenmireAudioProcessor other { isolatedOptions() };
    other.getParameterStore()
        .getParameter ("clipDrive")
        ->setValueNotifyingHost (other.getParameterStore().getParameter ("clipDrive")->convertTo0to1 (9.0f));
    other.prepareToPlay (44100.0, 64);

    auto whole = in;
    // 4096 samples against a prepared 64 must give the same samples as 64 blocks of 64.
    processor.processBlock (whole, midi); // 4096 samples at once

    auto pieces = in;
    for (int start = 0; start < 4096; start += 64)
    {
        juce::AudioBuffer<float> block (pieces.getArrayOfWritePointers(), 2, start, 64);
        other.processBlock (block, midi);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (whole.getSample (ch, i), pieces.getSample (ch, i)) << ch << ":" << i;
}

// The ceiling holds for the waveform, not just the samples (which the final
// clamp would hold anyway): measured on the output with the tests' BS.1770
// meter and 16x band-limited reference.
TEST_F (SignalChain, LoudDrumsNeverExceedTheCeilingAtAnyOversampling)
{
    set ("clipDrive", 6.0f);
    set ("clipCeiling", -1.0f);
    for (int os = 0; os <= 4; ++os)
    {
        SCOPED_TRACE (os);
        set ("oversampling", (float) os);
        prepare (48000.0, 512);
        // Silence after the loop for the latency and a little more, so that
        // all of it comes out.
        auto in = drumLoop (2, 48000 * 2, 48000.0, 1.4f);
        // setSize keeps the audio and zeroes the added latency + 64 samples, so the last hits
        // leave the processor before the buffer ends.
        in.setSize (2, in.getNumSamples() + processor.getLatencySamples() + 64, true, true);
        const auto out = render (in);
        double bs1770 = 0.0, band = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            bs1770 = std::max (bs1770, reference::bs1770Peak (out.getReadPointer (ch), (size_t) out.getNumSamples()));
            band = std::max (band, reference::bandLimitedPeak (out.getReadPointer (ch), (size_t) out.getNumSamples()));
        }
        // The true peak must stay at or below the -1 dB ceiling, and the band-limited peak within
        // 0.1 dB of it.
        EXPECT_LE (reference::decibels (bs1770), -1.0);
        EXPECT_LE (reference::decibels (band), -1.0 + 0.1);
        // 0.8 x 10^(-1/20) ≈ 0.71, so the output must still come near the ceiling rather than meet
        // it by being turned down.
        EXPECT_GT (maxAbs (out), 0.8f * std::pow (10.0f, -1.0f / 20.0f));
    }
}

TEST_F (SignalChain, BypassFreezesTheLearnAndTheClipTarget)
{
    set ("clipDrive", 12.0f);
    set ("targetOn", 1.0f);
    set ("targetAmount", 6.0f);
    prepare (44100.0, 441);
    auto loud = makeSignal (2, 441 * 10, [] (int, int i) { return sine (i, 200.0, 44100.0, 0.9f); });

    // Measured only while bypassed: nothing to suggest.
    set ("bypass", 1.0f);
    // The outer optional records whether the learn callback ran at all; the inner one holds its
    // suggestion, empty when there is none.
    std::optional<std::optional<float>> answer;
    processor.getSession().beginLearn ([&] (std::optional<float> r) { answer = r; });
    // 100 ticks, each after 4410 samples, give about ten seconds of audio for the learn to finish
    // and answer.
    for (int tick = 0; tick < 100; ++tick)
    {
        render (loud);
        processor.housekeepingTick();
    }
    ASSERT_TRUE (answer.has_value());
    EXPECT_FALSE (answer->has_value());

    // The same with the clipper running gives a suggestion.
    set ("bypass", 0.0f);
    answer.reset();
    processor.getSession().beginLearn ([&] (std::optional<float> r) { answer = r; });
    for (int tick = 0; tick < 100; ++tick)
    {
        render (loud);
        processor.housekeepingTick();
    }
    ASSERT_TRUE (answer.has_value());
    EXPECT_TRUE (answer->has_value());
}

TEST_F (SignalChain, ClipMeterStaysAtZeroForUnclippedAudio)
{
    // Quiet material never reaches the curve's knee: the meter (and with it
    // the clip target and the learn) must not read the DC removal's ripple
    // at zero crossings as clipping.
    struct Case
    {
        float amplitude;
        int oversampling;
        float bias;
    };
    // An amplitude of 0.0708 is about -23 dBFS. Each case sets oversampling and bias and prepares
    // again before playing.
    for (const auto& c : { Case { 0.0708f, 2, 0.0f }, Case { 0.3f, 0, 0.0f }, Case { 0.3f, 4, 0.0f } })
    {
        SCOPED_TRACE (c.amplitude);
        set ("oversampling", (float) c.oversampling);
        set ("charBias", c.bias);
        prepare (44100.0, 512);
        auto in = makeSignal (2, 512, [] (int, int) { return 0.0f; });
        float largest = 0.0f;
        for (int block = 0; block < 200; ++block)
        {
            auto b = makeSignal (2, 512,
                                 [&] (int, int i) { return sine (block * 512 + i, 997.0, 44100.0, c.amplitude); });
            processor.processBlock (b, midi);
            // The largest clip reading over 200 blocks, about 2.3 s, is kept, so one brief spike
            // fails the case as well as a steady offset.
            largest = std::max ({ largest, processor.getMeters().clipL.load(), processor.getMeters().clipR.load() });
        }
        EXPECT_LT (largest, 0.01f);
    }

    // Clipping still reads as clipping.
    set ("clipDrive", 12.0f);
    // Oversampling is still at index 4 from the last case; only the drive changes here.
    prepare (44100.0, 512);
    auto loud = makeSignal (2, 4096, [] (int, int i) { return sine (i, 997.0, 44100.0, 0.9f); });
    render (loud);
    EXPECT_GT (processor.getMeters().clipL.load(), 6.0f);
}

TEST_F (SignalChain, HostBypassIsTheLatencyAlignedBypass)
{
    set ("clipDrive", 9.0f);
    prepare (44100.0, 256);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> d (-0.8f, 0.8f);
    auto in = makeSignal (2, 256 * 20, [&] (int, int) { return d (rng); });

    auto hostBypassed = in;
    for (int start = 0; start < in.getNumSamples(); start += 256)
    {
        juce::AudioBuffer<float> block (hostBypassed.getArrayOfWritePointers(), 2, start, 256);
        // The host's bypass entry point must give the input delayed by the reported latency, the
        // same as the plugin's own bypass.
        processor.processBlockBypassed (block, midi);
    }
    const int latency = processor.getLatencySamples();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < in.getNumSamples(); ++i)
            ASSERT_NEAR (hostBypassed.getSample (ch, i), in.getSample (ch, i - latency), 1e-6f) << ch << ":" << i;
}
