// The built VST3 bundle as a JUCE-based host sees it: identity, buses,
// parameters, latency, audio and state, all through the VST3 interfaces.
#include "HostedPlugin.h"
#include "Processor/Params.h"
#include "Rendering.h"

#include <gtest/gtest.h>

using namespace hosttest;
namespace P = ostra::params;

namespace
{
constexpr int ownParameters = (int) P::count;

float ceilingGain (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}

juce::String asString (std::string_view s)
{
    return juce::String (s.data(), s.size());
}
} // namespace

TEST (Vst3Host, IdentityAndBuses)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto description = plugin->getPluginDescription();
    EXPECT_EQ (plugin->getName(), "QUENmire");
    EXPECT_EQ (description.manufacturerName, "Harbor Works");
    EXPECT_EQ (description.version, "0.4.5");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    // While prepared the framework's host only checks that a layout exists
    // in VST3; released, it asks the plug-in.
    plugin->releaseResources();
    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (mono, mono)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (stereo, mono)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (
        layout (juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())));
}

TEST (Vst3Host, ParametersInOrderWithNamesLabelsRangesAndDefaults)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();

    // The plug-in's own "bypass" is the host's bypass: the wrapper adds none.
    ASSERT_EQ (params.size(), ownParameters);

    for (int i = 0; i < ownParameters; ++i)
    {
        const auto& spec = P::all[(size_t) i];
        auto& p = *params[i];
        SCOPED_TRACE (asString (spec.id));
        EXPECT_EQ (p.getName (64), asString (spec.name));
        EXPECT_EQ (p.getLabel(), asString (spec.label));
        EXPECT_TRUE (p.isAutomatable());

        switch (spec.kind)
        {
            case P::Kind::boolean:
                EXPECT_EQ (p.getNumSteps(), 2);
                EXPECT_EQ (p.getDefaultValue(), spec.defaultValue);
                break;
            case P::Kind::choice:
                EXPECT_EQ (p.getNumSteps(), 5);
                EXPECT_EQ (p.getText (0.0f, 64), "Off");
                EXPECT_EQ (p.getText (1.0f, 64), "16x");
                EXPECT_EQ (p.getText (p.getDefaultValue(), 64), "4x");
                break;
            case P::Kind::real:
                EXPECT_NEAR (p.getText (0.0f, 64).getFloatValue(), spec.minimum, 1e-4);
                EXPECT_NEAR (p.getText (1.0f, 64).getFloatValue(), spec.maximum, 1e-4);
                EXPECT_NEAR (p.getText (p.getDefaultValue(), 64).getFloatValue(), spec.defaultValue, 1e-3);
                break;
        }
    }
}

// Hosts list one Bypass, the plug-in's own, and their bypass switch moves it:
// the page's Bypass button shows the same parameter. The bypassed output is
// the input delayed by the reported latency, so switching never shifts audio.
TEST (Vst3Host, HostBypassIsThePluginsBypassParameter)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    int named = 0;
    for (auto* p : params)
        named += p->getName (64) == "Bypass" ? 1 : 0;
    EXPECT_EQ (named, 1);
    auto* hostSwitch = plugin->getBypassParameter();
    ASSERT_NE (hostSwitch, nullptr);
    EXPECT_EQ (hostSwitch, params[P::bypass]);

    auto bypassInDocument = [&plugin] {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto document = pluginDocument (state);
        if (document == nullptr)
            return -1.0;
        for (auto* param : document->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "bypass")
                return param->getDoubleAttribute ("value", -1.0);
        return -1.0;
    };

    parameter (*plugin, P::clipDrive).setValueNotifyingHost (1.0f); // +24 dB: anything not bypassed shows
    const auto in = testSignal (44100.0, 44100, 0.5f);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (block, midi);
    pumpMessages (50);
    EXPECT_EQ (bypassInDocument(), 0.0);

    // The host's switch, as a host automates or clicks it.
    hostSwitch->setValueNotifyingHost (1.0f);
    const auto switched = render (*plugin, in, 512);
    pumpMessages (50);
    EXPECT_EQ (bypassInDocument(), 1.0) << "the host's switch must move the plug-in's own bypass";
    EXPECT_LT (delayedDifference (in, switched, plugin->getLatencySamples()), 1e-6f);

    hostSwitch->setValueNotifyingHost (0.0f);
    const auto processed = render (*plugin, in, 512);
    pumpMessages (50);
    EXPECT_EQ (bypassInDocument(), 0.0);
    EXPECT_GT (delayedDifference (in, processed, plugin->getLatencySamples(), 4096), 0.05f);

    // The host's bypassed rendering call takes the same aligned path.
    juce::AudioBuffer<float> viaHost (in);
    for (int start = 0; start < viaHost.getNumSamples(); start += 512)
    {
        const int n = std::min (512, viaHost.getNumSamples() - start);
        juce::AudioBuffer<float> piece (viaHost.getArrayOfWritePointers(), 2, start, n);
        plugin->processBlockBypassed (piece, midi);
    }
    EXPECT_LT (delayedDifference (in, viaHost, plugin->getLatencySamples()), 1e-6f);
}

TEST (Vst3Host, LatencyFollowsRateAndOversamplingChoice)
{
    struct Case
    {
        double rate;
        int choice;
        int latency;
    };
    for (const auto& c : { Case { 44100.0, 2, 186 }, Case { 44100.0, 0, 126 }, Case { 44100.0, 3, 191 },
                           Case { 48000.0, 2, 192 }, Case { 48000.0, 0, 132 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, choice " + juce::String (c.choice));
        auto plugin = loadPlugin (c.rate, 512);
        ASSERT_NE (plugin, nullptr);
        parameter (*plugin, P::oversampling).setValueNotifyingHost ((float) c.choice / 4.0f);

        // The choice reaches the plug-in with the next block; its timer then
        // reports the new latency to the host.
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
        for (int i = 0; i < 20 && plugin->getLatencySamples() != c.latency; ++i)
            pumpMessages (50);
        EXPECT_EQ (plugin->getLatencySamples(), c.latency);
    }
}

TEST (Vst3Host, DryPathIsTheInputDelayedByTheReportedLatency)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getLatencySamples(), 186);
    parameter (*plugin, P::clipMix).setValueNotifyingHost (0.0f);
    parameter (*plugin, P::autoGain).setValueNotifyingHost (0.0f);

    const auto in = testSignal (44100.0, 44100, 0.5f);
    const auto out = render (*plugin, in, 512);
    // Skip the first blocks: the mix ramps from its old value over 20 ms.
    EXPECT_LT (delayedDifference (in, out, 186, 4096), 1e-5f);
}

TEST (Vst3Host, DrivenAudioStaysUnderTheCeiling)
{
    auto plugin = loadPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    setPlain (*plugin, P::clipDrive, 12.0f);
    setPlain (*plugin, P::clipCeiling, -1.0f);
    parameter (*plugin, P::autoGain).setValueNotifyingHost (0.0f); // it would take the drive back off

    const auto in = testSignal (44100.0, 44100 * 2, 0.7f);
    const auto out = render (*plugin, in, 512);
    ASSERT_TRUE (allFinite (out));
    EXPECT_LE (peakOf (out), ceilingGain (-1.0f) * 1.001f);
    EXPECT_GT (peakOf (out, 22050), ceilingGain (-1.0f) * 0.7f) << "driven audio should reach near the ceiling";
}

TEST (Vst3Host, StateSavedThroughTheHostRestoresInAFreshInstance)
{
    juce::MemoryBlock saved;
    std::vector<float> values;
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        setPlain (*plugin, P::clipDrive, 7.5f);
        setPlain (*plugin, P::clipCeiling, -2.0f);
        setPlain (*plugin, P::punchAttack, 12.0f);
        setPlain (*plugin, P::inputTrim, -3.25f);
        parameter (*plugin, P::oversampling).setValueNotifyingHost (0.75f); // 8x
        parameter (*plugin, P::chaosOn).setValueNotifyingHost (1.0f);
        parameter (*plugin, P::truePeak).setValueNotifyingHost (0.0f);
        pumpMessages (100);
        for (auto* p : plugin->getParameters())
            values.push_back (p->getValue());
        plugin->getStateInformation (saved);
    }
    ASSERT_GT (saved.getSize(), 0u);
    auto document = pluginDocument (saved);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "QUENmire");

    auto restored = loadPlugin();
    ASSERT_NE (restored, nullptr);
    EXPECT_NE (restored->getParameters()[P::clipDrive]->getValue(), values[P::clipDrive])
        << "fresh instance starts at defaults";
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages (100);

    const auto& params = restored->getParameters();
    ASSERT_EQ ((size_t) params.size(), values.size());
    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (params[i]->getValue(), values[(size_t) i], 1e-6) << params[i]->getName (64);
    EXPECT_EQ (params[P::oversampling]->getCurrentValueAsText(), "8x");

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    restored->processBlock (block, midi);
    for (int i = 0; i < 20 && restored->getLatencySamples() != 191; ++i)
        pumpMessages (50);
    EXPECT_EQ (restored->getLatencySamples(), 191);
}
