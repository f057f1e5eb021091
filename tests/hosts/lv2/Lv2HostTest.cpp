// The built LV2 bundle in a lilv-based host: its description, audio that
// matches the render tool sample for sample, and state that restores.
#include "Lv2Host.h"
#include "AudioFile.h"
#include "Processor/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

using namespace lv2host;
namespace P = ostra::params;
namespace fs = std::filesystem;

namespace
{
// A value as the render tool takes it: "3", "-2", "0.5".
std::string plain (float v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string bundleFolder()
{
    const char* env = std::getenv ("QUENMIRE_LV2");
    return env != nullptr ? env : QUENMIRE_LV2_BUNDLE;
}

fs::path scratchFolder (const std::string& name)
{
    auto folder = fs::path (QUENMIRE_HOST_SCRATCH) / name;
    fs::remove_all (folder);
    fs::create_directories (folder);
    return folder;
}

std::unique_ptr<Instance> newInstance (Plugin& plugin, double rate, int block, int announcedBlock = -1)
{
    auto instance = std::make_unique<Instance> (plugin, rate, block, announcedBlock);
    if (instance->valid())
    {
        EXPECT_TRUE (instance->switchUpdateCheckOff());
    }
    return instance;
}

// A hot, swelling two-tone signal with a few drum-like bursts: enough to
// clip hard, move Punch Memory and the true-peak stage.
Audio testSignal (double rate, int length)
{
    Audio a;
    a.sampleRate = rate;
    a.channels.assign (2, std::vector<float> ((size_t) length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double swell = 0.5 + 0.9 * std::sin (M_PI * i / length);
        const double burst = std::exp (-40.0 * std::fmod (t, 0.25)) * std::sin (2 * M_PI * 60 * t);
        a.channels[0][(size_t) i] = (float) (swell * 0.8 * std::sin (2 * M_PI * 220 * t) + 0.6 * burst);
        a.channels[1][(size_t) i] = (float) (swell * 0.7 * std::sin (2 * M_PI * 331 * t + 0.3) + 0.6 * burst);
    }
    return a;
}

float largestDifference (const Audio& a, const Audio& b)
{
    if (a.length() != b.length())
        return INFINITY;
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.length(); ++i)
            worst = std::max (worst,
                              std::abs (a.channels[(size_t) c][(size_t) i] - b.channels[(size_t) c][(size_t) i]));
    return worst;
}

float peakOf (const Audio& a)
{
    float peak = 0.0f;
    for (const auto& ch : a.channels)
        for (float s : ch)
            peak = std::max (peak, std::abs (s));
    return peak;
}
} // namespace

TEST (Lv2Plugin, DescriptionHasNameFeaturesPortsAndTheParameterTable)
{
    Plugin plugin (bundleFolder(), QUENMIRE_LV2_URI);
    ASSERT_TRUE (plugin.found()) << bundleFolder();
    EXPECT_EQ (plugin.name(), "QUENmire");

    const auto features = plugin.requiredFeatures();
    for (const char* wanted : { "http://lv2plug.in/ns/ext/urid#map", "http://lv2plug.in/ns/ext/options#options",
                                "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" })
        EXPECT_NE (std::find (features.begin(), features.end(), wanted), features.end()) << wanted;

    for (const char* port : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency" })
        EXPECT_GE (plugin.portIndex (port), 0) << port;

    std::map<std::string, ParameterInfo> byId;
    for (const auto& p : plugin.parameters())
        byId[p.uri.substr (p.uri.rfind (':') + 1)] = p;
    EXPECT_EQ (byId.size(), P::count);
    for (const auto& spec : P::all)
    {
        const std::string id (spec.id);
        SCOPED_TRACE (id);
        ASSERT_EQ (byId.count (id), 1u);
        const auto& p = byId[id];
        EXPECT_EQ (p.label, std::string (spec.name));
        EXPECT_FLOAT_EQ (p.minimum, spec.minimum);
        EXPECT_FLOAT_EQ (p.maximum, spec.maximum);
        EXPECT_NEAR (p.defaultValue, spec.defaultValue, 1e-4);
    }
}

TEST (Lv2Plugin, ReportsTheLatencyOfTheOversamplingChoiceOnItsPort)
{
    Plugin plugin (bundleFolder(), QUENMIRE_LV2_URI);
    ASSERT_TRUE (plugin.found());
    struct Case
    {
        double rate;
        float choice;
        int latency;
    };
    for (const auto& c : { Case { 44100.0, 2, 186 }, Case { 44100.0, 0, 126 }, Case { 48000.0, 4, 199 } })
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, choice " + std::to_string (c.choice));
        auto instance = newInstance (plugin, c.rate, 512);
        ASSERT_TRUE (instance->valid());
        instance->setParameter ("oversampling", c.choice);
        renderAligned (*instance, testSignal (c.rate, 4096), 512);
        EXPECT_EQ ((int) instance->latency(), c.latency);
    }
}

// The render tool runs the same processor code offline; through the LV2
// wrapper at 512-sample blocks the audio must be the same to the sample.
// Parameters reach an LV2 plug-in after it is prepared, so the smoothed
// ones (trim, drive, mix, output, auto gain) would glide from their
// defaults for 20 ms; the settings here are ones that apply at once.
TEST (Lv2Render, MatchesTheRenderToolSampleForSample)
{
    Plugin plugin (bundleFolder(), QUENMIRE_LV2_URI);
    ASSERT_TRUE (plugin.found());
    const auto folder = scratchFolder ("lv2-render");
    const auto input = testSignal (44100.0, 44100 * 3);
    ASSERT_TRUE (writeFloatWav ((folder / "in.wav").string(), input));

    using Settings = std::vector<std::pair<std::string, float>>;
    for (const auto& settings : { Settings {},
                                  Settings { { "oversampling", 3 },
                                             { "clipCeiling", -2.0f },
                                             { "clipSoftness", 60 },
                                             { "charMorph", 40 },
                                             { "punchAmount", 50 },
                                             { "chaosOn", 1 },
                                             { "chaosAmount", 30 },
                                             { "masterRelease", 40 } },
                                  Settings { { "oversampling", 0 }, { "truePeak", 0 }, { "clipCeiling", -6.0f } } })
    {
        std::string command = std::string ("\"") + QUENMIRE_RENDER_TOOL + "\" \"" + (folder / "in.wav").string()
            + "\" \"" + (folder / "tool.wav").string() + "\" --float --block 512 --no-progress";
        std::string trace;
        for (const auto& [id, value] : settings)
        {
            command += " --set " + id + "=" + plain (value);
            trace += id + "=" + plain (value) + " ";
        }
        SCOPED_TRACE (trace);
        ASSERT_EQ (std::system ((command + " > /dev/null").c_str()), 0) << command;
        Audio tool;
        ASSERT_TRUE (readAudio ((folder / "tool.wav").string(), tool));

        auto instance = newInstance (plugin, 44100.0, 512);
        ASSERT_TRUE (instance->valid());
        for (const auto& [id, value] : settings)
            instance->setParameter (id, value);
        const auto lv2 = renderAligned (*instance, input, 512);
        ASSERT_TRUE (writeFloatWav ((folder / "lv2.wav").string(), lv2));

        Audio written;
        ASSERT_TRUE (readAudio ((folder / "lv2.wav").string(), written));
        EXPECT_GT (peakOf (tool), 0.1f);
        EXPECT_EQ (largestDifference (tool, written), 0.0f);
    }
}

TEST (Lv2State, StateSavedByTheHostRestoresInAFreshInstance)
{
    Plugin plugin (bundleFolder(), QUENMIRE_LV2_URI);
    ASSERT_TRUE (plugin.found());
    const auto folder = scratchFolder ("lv2-state");
    const auto input = testSignal (48000.0, 48000);

    auto original = newInstance (plugin, 48000.0, 512);
    ASSERT_TRUE (original->valid());
    const std::vector<std::pair<std::string, float>> settings { { "clipDrive", 9.0f },
                                                                { "clipCeiling", -3.0f },
                                                                { "oversampling", 1 },
                                                                { "outGain", -4.5f },
                                                                { "charMorph", 70 } };
    for (const auto& [id, value] : settings)
        original->setParameter (id, value);
    float none[1] {};
    const float* in[] { none, none };
    float* out[] { none, none };
    original->run (in, out, 1); // the settings arrive with a block
    ASSERT_TRUE (original->saveState (folder.string()));
    ASSERT_TRUE (fs::exists (folder / "state.ttl"));

    // The restored instance renders what an instance given the same
    // settings renders, and not what a default one does.
    auto restored = newInstance (plugin, 48000.0, 512);
    ASSERT_TRUE (restored->restoreState (folder.string()));
    auto direct = newInstance (plugin, 48000.0, 512);
    for (const auto& [id, value] : settings)
        direct->setParameter (id, value);
    auto fresh = newInstance (plugin, 48000.0, 512);

    const auto fromRestored = renderAligned (*restored, input, 512);
    const auto fromDirect = renderAligned (*direct, input, 512);
    const auto fromDefaults = renderAligned (*fresh, input, 512);
    EXPECT_EQ ((int) restored->latency(), 49 + 60 + 72); // 2x at 48 kHz
    EXPECT_LT (largestDifference (fromRestored, fromDirect), 1e-6f);
    EXPECT_GT (largestDifference (fromRestored, fromDefaults), 0.05f);
}

// The host's bypass switch in LV2 is the lv2:enabled port. It moves the
// plug-in's own "bypass" parameter (which the page's Bypass button shows)
// when the host flips it, and leaves the parameter alone otherwise: a
// bypass set through the parameter (the page, automation, a restored
// state) stands while the port stays enabled. Bypassed audio is the input
// delayed by the reported latency.
TEST (Lv2Bypass, HostSwitchMovesThePluginsBypassParameter)
{
    Plugin plugin (bundleFolder(), QUENMIRE_LV2_URI);
    ASSERT_TRUE (plugin.found());
    ASSERT_GE (plugin.portIndex ("enabled"), 0) << "the host's bypass switch";
    int named = 0;
    for (const auto& p : plugin.parameters())
        named += p.label == "Bypass" ? 1 : 0;
    EXPECT_EQ (named, 1);

    auto instance = newInstance (plugin, 48000.0, 512);
    ASSERT_TRUE (instance->valid());
    auto bypassValue = [&instance] {
        const auto document = instance->pluginDocument();
        const std::string key = "id=\"bypass\" value=\"";
        const auto at = document.find (key);
        return at == std::string::npos ? -1.0 : std::atof (document.c_str() + at + key.size());
    };
    float none[1] {};
    const float* silentIn[] { none, none };
    float* silentOut[] { none, none };
    auto runBlocks = [&] (int blocks) {
        for (int i = 0; i < blocks; ++i)
            instance->run (silentIn, silentOut, 1);
    };

    instance->setParameter ("clipDrive", 24.0f); // anything not bypassed shows
    runBlocks (3);
    EXPECT_EQ (bypassValue(), 0.0);

    instance->setControl ("enabled", 0.0f);
    runBlocks (3);
    EXPECT_EQ (bypassValue(), 1.0) << "the host's switch must move the plug-in's own bypass";
    const auto input = testSignal (48000.0, 24000);
    const auto bypassed = renderAligned (*instance, input, 512);
    EXPECT_LT (largestDifference (bypassed, input), 1e-6f) << "bypassed audio is the input, aligned";

    instance->setControl ("enabled", 1.0f);
    runBlocks (3);
    EXPECT_EQ (bypassValue(), 0.0);
    EXPECT_GT (largestDifference (renderAligned (*instance, input, 512), input), 0.05f);

    // The plug-in's own switch, with the host's port left at "enabled".
    // After heavily clipped audio the bypassed output is the input scaled by
    // about 1 - 2e-5 (measured: at most 4.2e-5 on this signal), against 1e-6
    // from a fresh start above; the bound here only tells bypassed from
    // processed audio.
    instance->setParameter ("bypass", 1.0f);
    runBlocks (5);
    EXPECT_EQ (bypassValue(), 1.0) << "a bypass set through the parameter must stand";
    EXPECT_LT (largestDifference (renderAligned (*instance, input, 512), input), 1e-4f);
}

// Hosts that break their word: a rate and block size of 0 at instantiation,
// and blocks far larger than announced. JUCE's LV2 wrapper passes them on,
// and the processor works through them in pieces of its prepared size.
TEST (Lv2Situations, ZeroRateAndBlockSizeThenLargeBlocks)
{
    Plugin plugin (bundleFolder(), QUENMIRE_LV2_URI);
    ASSERT_TRUE (plugin.found());
    auto instance = newInstance (plugin, 0.0, 4096, 0);
    ASSERT_TRUE (instance->valid());
    instance->setParameter ("clipDrive", 12.0f);
    const auto out = renderAligned (*instance, testSignal (44100.0, 44100), 4096);
    EXPECT_EQ ((int) instance->latency(), 186) << "a rate of 0 is taken as 44.1 kHz";
    for (const auto& ch : out.channels)
        for (float s : ch)
            ASSERT_TRUE (std::isfinite (s));
    EXPECT_LE (peakOf (out), std::pow (10.0f, -0.3f / 20.0f) * 1.001f);
    EXPECT_GT (peakOf (out), 0.5f);
}

TEST (Lv2Situations, BlocksLargerThanAnnouncedMatchAnnouncedSizeBlocks)
{
    Plugin plugin (bundleFolder(), QUENMIRE_LV2_URI);
    ASSERT_TRUE (plugin.found());
    auto reference = newInstance (plugin, 48000.0, 64);
    auto oversized = newInstance (plugin, 48000.0, 4096, 64);
    for (auto* instance : { reference.get(), oversized.get() })
    {
        ASSERT_TRUE (instance->valid());
        instance->setParameter ("clipDrive", 9.0f);
        instance->setParameter ("autoGain", 0.0f);
    }
    const auto input = testSignal (48000.0, 48000);
    const auto expected = renderAligned (*reference, input, 64);
    const auto actual = renderAligned (*oversized, input, 4096);
    EXPECT_GT (peakOf (actual), 0.5f);
    EXPECT_EQ (largestDifference (expected, actual), 0.0f);
}
