// What hosts do that they should not, and rates at the edges of the range,
// through the VST3 interface: the plug-in keeps a sane latency, finite
// output under the ceiling, and the dry path aligned.
#include "HostedPlugin.h"
#include "Processor/Params.h"
#include "Rendering.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace hosttest;
namespace P = ostra::params;

namespace
{
// Oversampling latency (rounded) plus the true-peak stage's 60 + lookahead,
// the lookahead being 1.5 ms at the rate, at least one sample.
int expectedLatency (double rate, int choice)
{
    constexpr int oversampling[] = { 0, 49, 60, 65, 67 };
    return oversampling[choice] + 60 + std::max (1, (int) std::lround (0.0015 * rate));
}

const float defaultCeiling = std::pow (10.0f, -0.3f / 20.0f);
} // namespace

TEST (Vst3HostSituations, ExtremeRatesKeepLatencyFiniteOutputAndCeiling)
{
    struct Case
    {
        double rate;
        int choice;
    };
    for (const auto& c : { Case { 8000.0, 2 }, Case { 8000.0, 0 }, Case { 384000.0, 2 }, Case { 384000.0, 4 } })
    {
        const int expected = expectedLatency (c.rate, c.choice);
        SCOPED_TRACE (juce::String (c.rate) + " Hz, choice " + juce::String (c.choice) + ", latency "
                      + juce::String (expected));
        auto plugin = loadPlugin (c.rate, 512);
        ASSERT_NE (plugin, nullptr);
        parameter (*plugin, P::oversampling).setValueNotifyingHost ((float) c.choice / 4.0f);
        setPlain (*plugin, P::clipDrive, 18.0f);

        const int length = (int) c.rate; // one second
        const auto in = testSignal (c.rate, length, 1.4f);
        const auto out = render (*plugin, in, 512);
        for (int i = 0; i < 20 && plugin->getLatencySamples() != expected; ++i)
            pumpMessages (50);
        EXPECT_EQ (plugin->getLatencySamples(), expected);
        EXPECT_TRUE (allFinite (out));
        EXPECT_LE (peakOf (out), defaultCeiling * 1.001f);
        EXPECT_GT (peakOf (out, length / 2), 0.5f * defaultCeiling);

        // The dry path lines up with the reported latency at this rate too.
        auto dryOnly = loadPlugin (c.rate, 512);
        ASSERT_NE (dryOnly, nullptr);
        parameter (*dryOnly, P::oversampling).setValueNotifyingHost ((float) c.choice / 4.0f);
        parameter (*dryOnly, P::clipMix).setValueNotifyingHost (0.0f);
        parameter (*dryOnly, P::autoGain).setValueNotifyingHost (0.0f);
        const auto quiet = testSignal (c.rate, length, 0.3f);
        const auto dry = render (*dryOnly, quiet, 512);
        EXPECT_LT (delayedDifference (quiet, dry, expected, length / 4), 1e-5f);
    }
}

TEST (Vst3HostSituations, ZeroRateFallsBackToWorkingValues)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->releaseResources();
    plugin->prepareToPlay (0.0, 512);
    pumpMessages (100);

    // A rate of 0 is taken as 44.1 kHz: the default 4x gives 186 samples.
    EXPECT_EQ (plugin->getLatencySamples(), 186);
    const auto in = testSignal (44100.0, 8192, 1.2f);
    const auto out = render (*plugin, in, 512);
    EXPECT_TRUE (allFinite (out));
    EXPECT_LE (peakOf (out), defaultCeiling * 1.001f);
    EXPECT_GT (peakOf (out, 4096), 0.1f);
}

// The wrapper maps each host block into buffers of the announced maximum
// block size (patches/juce/0001): a host that announces 0, or sends longer
// blocks, once made it write past their end. Under AddressSanitizer these
// two show any such overrun.
TEST (Vst3HostSituations, ZeroBlockSizeThenRealBlocks)
{
    // A host that announced no block size at all, then sends blocks shorter
    // and longer than the wrapper's fallback size: the audio is the same as
    // from an instance prepared properly.
    const auto in = testSignal (44100.0, 3 * 8192, 1.2f);
    for (const int blockSize : { 256, 4096 })
    {
        SCOPED_TRACE (blockSize);
        auto reference = loadPlugin (44100.0, blockSize);
        auto unannounced = loadPlugin (44100.0, 512);
        ASSERT_NE (reference, nullptr);
        ASSERT_NE (unannounced, nullptr);
        unannounced->releaseResources();
        unannounced->prepareToPlay (44100.0, 0);
        // Auto gain follows each block's level, and the wrapper's pieces
        // are not the host's blocks.
        for (auto* plugin : { reference.get(), unannounced.get() })
            parameter (*plugin, P::autoGain).setValueNotifyingHost (0.0f);

        const auto expected = render (*reference, in, blockSize);
        const auto out = render (*unannounced, in, blockSize);
        ASSERT_TRUE (allFinite (out));
        EXPECT_LE (peakOf (out), defaultCeiling * 1.001f);
        EXPECT_GT (peakOf (out, 8192), 0.5f * defaultCeiling);
        EXPECT_LT (delayedDifference (expected, out, 0), 1e-5f);
    }
}

TEST (Vst3HostSituations, BlocksLargerThanPreparedMatchPreparedSizeBlocks)
{
    // Same input, once in blocks of the prepared size and once in blocks 64
    // times larger: the plug-in must give the same audio.
    auto reference = loadPlugin (48000.0, 64);
    auto oversized = loadPlugin (48000.0, 64);
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (oversized, nullptr);
    for (auto* plugin : { reference.get(), oversized.get() })
    {
        parameter (*plugin, P::autoGain).setValueNotifyingHost (0.0f);
        setPlain (*plugin, P::clipDrive, 9.0f);
    }

    const auto in = testSignal (48000.0, 48000, 0.8f);
    const auto expected = render (*reference, in, 64);
    const auto actual = render (*oversized, in, 4096);
    ASSERT_TRUE (allFinite (actual));
    EXPECT_LE (peakOf (actual), defaultCeiling * 1.001f);
    EXPECT_LT (delayedDifference (expected, actual, 0), 1e-5f);
}

// A host on a machine where the web engine cannot start (here: no display)
// asks for the editor; the framework's own VST3 hosting even creates and
// releases a view just to answer whether there is one. The engine's helper
// process exits at once, and the next command written to it used to raise
// SIGPIPE, which ended the host (exit status 141). The host must survive,
// get its editor and close it again without waiting, and keep no helper.
TEST (Vst3HostSituations, EditorWithoutADisplayNeitherEndsNorStallsTheHost)
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    ::unsetenv ("DISPLAY");
    const auto childrenBefore = countChildProcesses();

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        EXPECT_TRUE (plugin->hasEditor());
        pumpMessages (500);

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        pumpMessages (1500);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor = nullptr;
        const auto closingMs = juce::Time::getMillisecondCounterHiRes() - start;
        std::cout << "editor without a display closed in " << closingMs << " ms" << std::endl;
        // Ending a helper that has gone takes no waiting (it was 1.5 s).
        EXPECT_LT (closingMs, 1000.0);
        pumpMessages (200);
    }
    EXPECT_EQ (countChildProcesses(), childrenBefore);

    // The plug-in still processes.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);
    EXPECT_EQ (plugin->getLatencySamples(), 186);

    if (display.isNotEmpty())
        ::setenv ("DISPLAY", display.toRawUTF8(), 1);
}
