#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>

namespace lv2host
{
namespace
{
constexpr size_t atomBufferBytes = 64 * 1024;

struct NodeRef
{
    LilvNode* node;
    explicit NodeRef (LilvNode* n) : node (n) {}
    ~NodeRef() { lilv_node_free (node); }
    NodeRef (const NodeRef&) = delete;
    NodeRef& operator= (const NodeRef&) = delete;
};

float floatOf (const LilvNode* node, float fallback)
{
    return node != nullptr && lilv_node_is_float (node) ? lilv_node_as_float (node)
        : node != nullptr && lilv_node_is_int (node)    ? (float) lilv_node_as_int (node)
                                                        : fallback;
}

std::string fileUri (std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return "file://" + path;
}

// JUCE's own text form of a memory block, which its LV2 wrapper stores:
// the byte count, a dot, then six bits per character, least significant
// bits first, from the alphabet below.
const char juceBase64Alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

std::string decodeJuceBase64 (const std::string& text)
{
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    std::string out ((size_t) std::stoul (text.substr (0, dot)), '\0');
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size() && text[i] != '\0'; ++i, bit += 6)
    {
        const char* at = std::strchr (juceBase64Alphabet, text[i]);
        const unsigned value = at != nullptr ? (unsigned) (at - juceBase64Alphabet) : 0;
        for (unsigned b = 0; b < 6; ++b)
            if (((value >> b) & 1) != 0 && (bit + b) / 8 < out.size())
                out[(bit + b) / 8] = (char) (out[(bit + b) / 8] | (1 << ((bit + b) % 8)));
    }
    return out;
}

std::string encodeJuceBase64 (const std::string& bytes)
{
    auto bitAt = [&] (size_t k) { return k / 8 < bytes.size() ? ((unsigned char) bytes[k / 8] >> (k % 8)) & 1 : 0; };
    std::string out = std::to_string (bytes.size()) + ".";
    const size_t numChars = bytes.size() * 8 / 6 + 3;
    for (size_t i = 0; i < numChars; ++i)
    {
        unsigned value = 0;
        for (unsigned b = 0; b < 6; ++b)
            value |= (unsigned) bitAt (i * 6 + b) << b;
        out.push_back (juceBase64Alphabet[value]);
    }
    return out;
}

struct StoredItem
{
    uint32_t key = 0, type = 0, flags = 0;
    std::string value;
};

LV2_State_Status storeItem (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                            uint32_t flags)
{
    auto* item = static_cast<StoredItem*> (handle);
    item->key = key;
    item->type = type;
    item->flags = flags;
    item->value.assign (static_cast<const char*> (value), size);
    return LV2_STATE_SUCCESS;
}

const void* retrieveItem (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto* item = static_cast<StoredItem*> (handle);
    if (key != item->key)
        return nullptr;
    *size = item->value.size();
    *type = item->type;
    *flags = item->flags;
    return item->value.data();
}

const LV2_State_Interface* stateInterfaceOf (LilvInstance* instance)
{
    const auto* descriptor = lilv_instance_get_descriptor (instance);
    return descriptor->extension_data != nullptr
        ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
        : nullptr;
}

// The plug-in's one state item (its blob as text), through its state interface.
bool saveStateItem (LilvInstance* instance, const LV2_Feature* const* features, StoredItem& item)
{
    const auto* interface = stateInterfaceOf (instance);
    return interface != nullptr
        && interface->save (lilv_instance_get_handle (instance), storeItem, &item, LV2_STATE_IS_POD, features)
        == LV2_STATE_SUCCESS;
}
} // namespace

// --- UridMap -----------------------------------------------------------------

UridMap::UridMap()
{
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); };
}

LV2_URID UridMap::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (auto it = ids.find (uri); it != ids.end())
        return it->second;
    uris.push_back (std::make_unique<std::string> (uri));
    const auto id = (LV2_URID) uris.size();
    ids.emplace (uri, id);
    return id;
}

const char* UridMap::unmap (LV2_URID urid)
{
    const std::lock_guard<std::mutex> guard (lock);
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

// --- Plugin ------------------------------------------------------------------

Plugin::Plugin (const std::string& bundleFolder, const std::string& pluginUri) : uri (pluginUri)
{
    world = lilv_world_new();
    NodeRef bundle (lilv_new_uri (world, fileUri (bundleFolder).c_str()));
    lilv_world_load_bundle (world, bundle.node);
    NodeRef wanted (lilv_new_uri (world, pluginUri.c_str()));
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), wanted.node);
}

Plugin::~Plugin()
{
    lilv_world_free (world);
}

std::string Plugin::name() const
{
    NodeRef n (lilv_plugin_get_name (plugin));
    return n.node != nullptr ? lilv_node_as_string (n.node) : "";
}

std::vector<std::string> Plugin::requiredFeatures() const
{
    std::vector<std::string> result;
    LilvNodes* nodes = lilv_plugin_get_required_features (plugin);
    LILV_FOREACH (nodes, i, nodes)
    result.emplace_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));
    lilv_nodes_free (nodes);
    return result;
}

std::vector<ParameterInfo> Plugin::parameters() const
{
    NodeRef writable (lilv_new_uri (world, LV2_PATCH__writable));
    NodeRef label (lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label"));
    NodeRef minimum (lilv_new_uri (world, LV2_CORE__minimum));
    NodeRef maximum (lilv_new_uri (world, LV2_CORE__maximum));
    NodeRef defaultValue (lilv_new_uri (world, LV2_CORE__default));

    // lilv gives the patch:writable objects as a set (no order).
    std::vector<ParameterInfo> result;
    LilvNodes* nodes = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.node, nullptr);
    LILV_FOREACH (nodes, i, nodes)
    {
        const LilvNode* p = lilv_nodes_get (nodes, i);
        ParameterInfo info;
        info.uri = lilv_node_as_uri (p);
        if (LilvNode* l = lilv_world_get (world, p, label.node, nullptr))
        {
            info.label = lilv_node_as_string (l);
            lilv_node_free (l);
        }
        auto number = [&] (const LilvNode* predicate, float fallback) {
            LilvNode* v = lilv_world_get (world, p, predicate, nullptr);
            const float f = floatOf (v, fallback);
            lilv_node_free (v);
            return f;
        };
        info.minimum = number (minimum.node, NAN);
        info.maximum = number (maximum.node, NAN);
        info.defaultValue = number (defaultValue.node, NAN);
        result.push_back (info);
    }
    lilv_nodes_free (nodes);
    return result;
}

int Plugin::portIndex (const char* symbol) const
{
    NodeRef s (lilv_new_string (world, symbol));
    const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, s.node);
    return port != nullptr ? (int) lilv_port_get_index (plugin, port) : -1;
}

int Plugin::numPorts() const
{
    return (int) lilv_plugin_get_num_ports (plugin);
}

// --- Instance ----------------------------------------------------------------

Instance::Instance (Plugin& p, double sampleRate, int maxBlockSize, int announcedMaxBlock)
    : host (p), maxBlock (maxBlockSize), sampleRateValue ((float) sampleRate),
      maxBlockValue (announcedMaxBlock >= 0 ? announcedMaxBlock : maxBlockSize)
{
    auto& m = host.urids;
    const auto intType = m.map (LV2_ATOM__Int), floatType = m.map (LV2_ATOM__Float);
    options = {
        { LV2_OPTIONS_INSTANCE, 0, m.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlockValue },
        { LV2_OPTIONS_INSTANCE, 0, m.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlockValue },
        { LV2_OPTIONS_INSTANCE, 0, m.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType,
          &maxBlockValue },
        { LV2_OPTIONS_INSTANCE, 0, m.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRateValue },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapF = { LV2_URID__map, &m.mapFeature };
    unmapF = { LV2_URID__unmap, &m.unmapFeature };
    optionsF = { LV2_OPTIONS__options, options.data() };
    boundedF = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapF, &unmapF, &optionsF, &boundedF, nullptr };

    instance = lilv_plugin_instantiate (host.plugin, sampleRate, features.data());
    if (instance == nullptr)
        return;

    const int ports = host.numPorts();
    controlValues.assign ((size_t) ports, 0.0f);
    inputs.assign (2, std::vector<float> ((size_t) maxBlock));
    outputs.assign (2, std::vector<float> ((size_t) maxBlock));
    atomIn.assign (atomBufferBytes / 8, 0);
    atomOut.assign (atomBufferBytes / 8, 0);

    audioIn[0] = host.portIndex ("audio_in_1");
    audioIn[1] = host.portIndex ("audio_in_2");
    audioOut[0] = host.portIndex ("audio_out_1");
    audioOut[1] = host.portIndex ("audio_out_2");
    atomInPort = host.portIndex ("in");
    atomOutPort = host.portIndex ("out");
    latencyPort = host.portIndex ("latency");

    // Control ports other than the latency start at their defaults.
    std::vector<float> mins ((size_t) ports), maxs ((size_t) ports), defaults ((size_t) ports);
    lilv_plugin_get_port_ranges_float (host.plugin, mins.data(), maxs.data(), defaults.data());
    for (int i = 0; i < ports; ++i)
        controlValues[(size_t) i] = std::isnan (defaults[(size_t) i]) ? 0.0f : defaults[(size_t) i];

    for (int i = 0; i < ports; ++i)
        lilv_instance_connect_port (instance, (uint32_t) i, &controlValues[(size_t) i]);
    for (int c = 0; c < 2; ++c)
    {
        lilv_instance_connect_port (instance, (uint32_t) audioIn[c], inputs[(size_t) c].data());
        lilv_instance_connect_port (instance, (uint32_t) audioOut[c], outputs[(size_t) c].data());
    }
    lilv_instance_connect_port (instance, (uint32_t) atomInPort, atomIn.data());
    lilv_instance_connect_port (instance, (uint32_t) atomOutPort, atomOut.data());
    lilv_instance_connect_port (instance, (uint32_t) latencyPort, &latencyValue);

    lilv_instance_activate (instance);
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

void Instance::setParameter (const std::string& id, float plainValue)
{
    pending.emplace_back (host.uri + ":" + id, plainValue);
}

void Instance::writePatchSets()
{
    auto& m = host.urids;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &m.mapFeature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomBufferBytes);

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& [parameterUri, value] : pending)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, m.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, m.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, m.map (parameterUri.c_str()));
        lv2_atom_forge_key (&forge, m.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();
}

void Instance::run (const float* const* in, float* const* out, int n)
{
    writePatchSets(); // an empty sequence when nothing is pending

    // The output sequence is handed over empty with its capacity.
    auto* outSequence = reinterpret_cast<LV2_Atom_Sequence*> (atomOut.data());
    outSequence->atom.type = host.urids.map (LV2_ATOM__Chunk);
    outSequence->atom.size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

    for (int c = 0; c < 2; ++c)
        std::copy (in[c], in[c] + n, inputs[(size_t) c].begin());
    lilv_instance_run (instance, (uint32_t) n);
    for (int c = 0; c < 2; ++c)
        std::copy (outputs[(size_t) c].begin(), outputs[(size_t) c].begin() + n, out[c]);
}

bool Instance::saveState (const std::string& folder)
{
    auto getValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void* {
        auto* me = static_cast<Instance*> (self);
        const int index = me->host.portIndex (symbol);
        NodeRef inputClass (lilv_new_uri (me->host.world, LV2_CORE__InputPort));
        NodeRef controlClass (lilv_new_uri (me->host.world, LV2_CORE__ControlPort));
        const LilvPort* port = index >= 0 ? lilv_plugin_get_port_by_index (me->host.plugin, (uint32_t) index) : nullptr;
        if (port == nullptr || ! lilv_port_is_a (me->host.plugin, port, inputClass.node)
            || ! lilv_port_is_a (me->host.plugin, port, controlClass.node))
            return nullptr;
        *size = sizeof (float);
        *type = me->host.urids.map (LV2_ATOM__Float);
        return &me->controlValues[(size_t) index];
    };

    LilvState* state = lilv_state_new_from_instance (host.plugin, instance, &host.urids.mapFeature, nullptr,
                                                     folder.c_str(), folder.c_str(), folder.c_str(), getValue, this,
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    if (state == nullptr)
        return false;
    const int result = lilv_state_save (host.world, &host.urids.mapFeature, &host.urids.unmapFeature, state, nullptr,
                                        folder.c_str(), "state.ttl");
    lilv_state_free (state);
    return result == 0;
}

bool Instance::restoreState (const std::string& folder)
{
    const std::string path = folder + "/state.ttl";
    LilvState* state = lilv_state_new_from_file (host.world, &host.urids.mapFeature, nullptr, path.c_str());
    if (state == nullptr)
        return false;
    auto setValue = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t) {
        auto* me = static_cast<Instance*> (self);
        const int index = me->host.portIndex (symbol);
        if (index >= 0 && size == sizeof (float))
            me->controlValues[(size_t) index] = *static_cast<const float*> (value);
    };
    lilv_state_restore (state, instance, setValue, this, 0, features.data());
    lilv_state_free (state);
    return true;
}

std::string Instance::pluginDocument()
{
    StoredItem item;
    if (! saveStateItem (instance, features.data(), item))
        return {};
    auto text = item.value;
    while (! text.empty() && text.back() == '\0')
        text.pop_back();
    return decodeJuceBase64 (text);
}

void Instance::setControl (const char* symbol, float value)
{
    const int index = host.portIndex (symbol);
    if (index >= 0)
        controlValues[(size_t) index] = value;
}

bool Instance::switchUpdateCheckOff()
{
    const auto* interface = stateInterfaceOf (instance);
    StoredItem item;
    if (! saveStateItem (instance, features.data(), item))
        return false;
    auto* handle = lilv_instance_get_handle (instance);

    // The stored text encodes the plug-in's blob; the attribute keeps its
    // length, so the blob's own length field stays right.
    auto text = item.value;
    while (! text.empty() && text.back() == '\0')
        text.pop_back();
    auto blob = decodeJuceBase64 (text);
    const std::string on = "updateCheck=\"1\"";
    const auto at = blob.find (on);
    if (at == std::string::npos)
        return blob.find ("updateCheck=\"0\"") != std::string::npos;
    blob[at + on.size() - 2] = '0';
    item.value = encodeJuceBase64 (blob);
    item.value.push_back ('\0');
    return interface->restore (handle, retrieveItem, &item, 0, features.data()) == LV2_STATE_SUCCESS;
}
} // namespace lv2host
