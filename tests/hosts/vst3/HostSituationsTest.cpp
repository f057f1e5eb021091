// What hosts do that they should not, and rates at the edges of the range,
// through the VST3 interface: the plug-in keeps a sane latency, finite
// output under the ceiling, and the dry path aligned.
#include "DSP/Params.h"
#include "HostedPlugin.h"
#include "Rendering.h"

#include <gtest/gtest.h>

using namespace hosttest;
namespace P = ostra::params;

namespace
{
// Oversampling latency (rounded) plus the true-peak stage's 60 + lookahead,
// the lookahead being 1.5 ms at the rate, at least one sample.
int expectedLatency (double rate, int choice)
{
    constexpr int oversampling[] = { 0, 49, 60, 64, 66 };
    return oversampling[choice] + 60 + std::max (1, (int) std::lround (0.0015 * rate));
}

const float defaultCeiling = std::pow (10.0f, -0.3f / 20.0f);
} // namespace

TEST (Vst3HostSituations, ExtremeRatesKeepLatencyFiniteOutputAndCeiling)
{
    struct Case { double rate; int choice; };
    for (const auto& c : { Case { 8000.0, 2 }, Case { 8000.0, 0 }, Case { 384000.0, 2 }, Case { 384000.0, 4 } })
    {
        const int expected = expectedLatency (c.rate, c.choice);
        SCOPED_TRACE (juce::String (c.rate) + " Hz, choice " + juce::String (c.choice) + ", latency " + juce::String (expected));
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

// JUCE 8.0.6's VST3 wrapper copies each host block into a scratch buffer
// sized by the host's maximum block size, before the processor sees it: a
// host that announces a block size of 0, or sends blocks larger than it
// announced, overruns that buffer (heap corruption, seen under
// AddressSanitizer). The processor itself handles both (tests/plugin, and
// the LV2 host tests, whose wrapper resizes instead). Run these with
// --gtest_also_run_disabled_tests once the wrapper is fixed.
TEST (Vst3HostSituations, DISABLED_ZeroBlockSizeThenRealBlocks)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->releaseResources();
    plugin->prepareToPlay (44100.0, 0);
    const auto out = render (*plugin, testSignal (44100.0, 8192, 1.2f), 256);
    EXPECT_TRUE (allFinite (out));
    EXPECT_LE (peakOf (out), defaultCeiling * 1.001f);
}

TEST (Vst3HostSituations, DISABLED_BlocksLargerThanPreparedMatchPreparedSizeBlocks)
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
