#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A small LV2 host on lilv with exactly what JUCE's LV2 wrapper asks of a
// host: urid:map, options with the block lengths, a bounded block length,
// atom ports for parameters (patch:Set) and the state interface.
namespace lv2host
{
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::mutex lock;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris; // stable c_str() for unmap
};

struct ParameterInfo
{
    std::string uri, label;
    float minimum = 0, maximum = 0, defaultValue = 0;
};

class Plugin
{
public:
    // Loads the bundle folder and finds the plug-in with the given URI.
    Plugin (const std::string& bundleFolder, const std::string& pluginUri);
    ~Plugin();

    bool found() const noexcept { return plugin != nullptr; }
    std::string name() const;
    std::vector<std::string> requiredFeatures() const;
    // The plug-in's patch:writable parameters, in the order they are declared.
    std::vector<ParameterInfo> parameters() const;
    int portIndex (const char* symbol) const;
    int numPorts() const;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
    std::string uri;
};

class Instance
{
public:
    // Port buffers hold maxBlock frames; the plug-in is told announcedMaxBlock
    // (by default the same), so tests can play a host that breaks its word.
    Instance (Plugin&, double sampleRate, int maxBlock, int announcedMaxBlock = -1);
    ~Instance();

    bool valid() const noexcept { return instance != nullptr; }

    // Queued as patch:Set and sent with the next run, in plain units.
    void setParameter (const std::string& id, float plainValue);

    // Runs n <= maxBlock frames of two channels in place of out.
    void run (const float* const* in, float* const* out, int n);

    // The latency port as last written by the plug-in.
    float latency() const noexcept { return latencyValue; }

    // Saves the plug-in's state through lilv into a folder, or restores it.
    bool saveState (const std::string& folder);
    bool restoreState (const std::string& folder);

    // Turns the plug-in's online update check off inside its own state blob,
    // through the state interface, so that no test reaches for the network.
    bool switchUpdateCheckOff();

    // The plug-in's own document as its state interface saves it now (empty
    // when saving fails).
    std::string pluginDocument();

    // Sets an input control port by its symbol (for example the host's
    // bypass switch, "enabled"); it stays until set again.
    void setControl (const char* symbol, float value);

private:
    Plugin& host;
    LilvInstance* instance = nullptr;
    int maxBlock;
    float sampleRateValue;
    int32_t maxBlockValue, minBlockValue = 1;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapF {}, unmapF {}, optionsF {}, boundedF {};
    std::vector<const LV2_Feature*> features;

    std::vector<float> controlValues;                // one per port, for control ports
    std::vector<std::vector<float>> inputs, outputs; // two channels each
    std::vector<uint64_t> atomIn, atomOut;           // 8-byte aligned atom buffers
    std::vector<std::pair<std::string, float>> pending;
    float latencyValue = 0.0f;
    int audioIn[2] { -1, -1 }, audioOut[2] { -1, -1 }, atomInPort = -1, atomOutPort = -1, latencyPort = -1;

    void writePatchSets();
};
} // namespace lv2host
