/*
 * Acts as a minimal LV2 host that runs a plug-in for one block and returns the text it saves as
 * its state. A lilv world finds the plug-in in its bundle, then an instance is created, its ports
 * are connected, the block is run and the state is collected through a callback. One URID table
 * serves the features, the forged events and that callback, so an id means the same URI
 * throughout. The values travel as events on an input port, so they have to be in place before the
 * block runs. Failures come back as text in the result's `error`.
 */
#include "Lv2Host.h"

#include <cstring>
#include <map>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace zuzov::presets
{
namespace
{
constexpr double sampleRate = 48000.0;
// Sizes the audio buffers, the announced maximum block and the block that is run, which must
// agree: a longer run would read and write past the buffers.
constexpr int32_t blockLength = 512;

/** The URID map and unmap a host gives its plug-ins. */
class Urids
{
public:
    LV2_URID map (const char* uri)
    {
        // Ids count up from 1 because 0 means "no URID" in LV2. A known URI keeps its first id:
        // mapping A, B, A gives 1, 2, 1. The id is always the URI's place in `uris` plus one,
        // which is what unmap relies on.
        const auto [it, added] = ids.emplace (uri, (LV2_URID) (uris.size() + 1));
        if (added)
            uris.push_back (uri);
        return it->second;
    }
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    // C callbacks cannot capture, so the object travels as the handle. Both features hold its
    // address, which means a Urids must not be copied or moved once a plug-in has them.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri)
                              { return static_cast<Urids*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id)
                                  { return static_cast<Urids*> (h)->unmap (id); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** Everything a hosted instance needs to run one block: features, port buffers, the events to send. */
struct Host
{
    // The options point at maxBlock and minBlock and the features point at the options, so a Host
    // has to stay in place for as long as its instance lives.
    explicit Host (Urids& u) : urids (u)
    {
        options[0] = { LV2_OPTIONS_INSTANCE,      0,        urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                       urids.map (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE,      0,        urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t),
                       urids.map (LV2_ATOM__Int), &minBlock };
        // An all-zero entry ends the option array, as the null pointer ends the feature list
        // below.
        options[2] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    }

    const LV2_Feature* const* features()
    {
        // The list is kept in a member so that the returned pointer stays valid after the call. It
        // is asked for twice, at instantiation and again when saving.
        featureList = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
        return featureList.data();
    }

    Urids& urids;
    int32_t maxBlock = blockLength, minBlock = 1;
    LV2_Options_Option options[3] {};
    LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> featureList;
};

/** One block's worth of port buffers for every port the plug-in has. */
struct Ports
{
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<std::vector<uint64_t>> atoms; // 64-bit words: atom sequences must be 8-byte aligned
};

/** The patch:Set events that set each value, as a host's generic controls send them to a parameter. */
void forgeValues (Urids& urids, const char* pluginUri, const std::vector<Lv2Value>& values,
                  std::vector<uint64_t>& buffer)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    // The forge writes in place and takes its capacity in bytes, so the buffer must already have
    // its full size: 4096 words are 32768 bytes.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), buffer.size() * sizeof (uint64_t));

    LV2_Atom_Forge_Frame sequence;
    // With unit 0 the time stamps count frames. Each event below is stamped with frame 0, so all
    // the values arrive at the start of the block.
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& value : values)
    {
        // The parameter's URI is the plug-in's URI, a colon and the id: "urn:example" and "gain"
        // give "urn:example:gain". The plug-in has to name its parameters the same way to
        // recognise the event.
        const auto property = std::string (pluginUri) + ":" + value.id;
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (property.c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value.plain);
        // Closes the object before the next event starts. Frames are popped innermost first, so
        // the sequence is closed last.
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
}

/** Connects every port: audio to silence, controls to their defaults (the host's "enabled" switch on), the atom
    input to the values' events and atom outputs to empty space. */
bool connectPorts (LilvWorld* world, const LilvPlugin* plugin, LilvInstance* instance, Urids& urids,
                   const char* pluginUri, const std::vector<Lv2Value>& values, Ports& ports, std::string& error)
{
    auto node = [world] (const char* uri) { return lilv_new_uri (world, uri); };
    LilvNode* audioClass = node (LV2_CORE__AudioPort);
    LilvNode* controlClass = node (LV2_CORE__ControlPort);
    LilvNode* atomClass = node (LV2_ATOM__AtomPort);
    LilvNode* inputClass = node (LV2_CORE__InputPort);
    LilvNode* enabled = node (LV2_CORE_PREFIX "enabled");
    LilvNode* designationKey = node (LV2_CORE__designation);

    const auto count = lilv_plugin_get_num_ports (plugin);
    // All buffers get their final size before the loop, because connecting hands out their
    // addresses.
    ports.audio.assign (count, std::vector<float> (blockLength, 0.0f));
    ports.controls.assign (count, 0.0f);
    ports.atoms.assign (count, std::vector<uint64_t> (4096, 0));

    bool ok = true;
    for (uint32_t i = 0; i < count && ok; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            lilv_instance_connect_port (instance, i, ports.audio[i].data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
            // A port that declares no default starts at 0. The node is handed over to us and has
            // to be freed.
            ports.controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            if (LilvNode* designation = lilv_port_get (plugin, port, designationKey))
            {
                // This overrides the declared default, so the plug-in processes the block even if
                // it would start switched off.
                if (lilv_node_equals (designation, enabled))
                    ports.controls[i] = 1.0f;
                lilv_node_free (designation);
            }
            lilv_instance_connect_port (instance, i, &ports.controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            auto& buffer = ports.atoms[i];
            if (input)
            {
                forgeValues (urids, pluginUri, values, buffer);
            }
            else
            {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
                // An LV2 host announces the room in an output port by presenting it as a Chunk of
                // that size. The size leaves out the atom's own 8-byte header: 32768 - 8 = 32760.
                sequence->atom.type = urids.map (LV2_ATOM__Chunk);
                sequence->atom.size = (uint32_t) (buffer.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
            }
            lilv_instance_connect_port (instance, i, buffer.data());
        }
        else
        {
            error = "port " + std::to_string (i) + " is of a kind this maker does not connect";
            // Ends the loop without returning, so the nodes below are freed on this path too.
            ok = false;
        }
    }

    for (auto* n : { audioClass, controlClass, atomClass, inputClass, enabled, designationKey })
        lilv_node_free (n);
    return ok;
}

/** The one property the plug-in stores its state under, as a host's store function receives it. */
struct StoredState
{
    Urids& urids;
    Lv2State result;
    int count = 0;
};

LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
{
    auto& stored = *static_cast<StoredState*> (handle);
    // Counted before the type is checked, so a property of another type also breaks the rule that
    // there is exactly one.
    ++stored.count;
    if (type != stored.urids.map (LV2_ATOM__String))
        return LV2_STATE_ERR_BAD_TYPE;
    stored.result.key = stored.urids.unmap (key);
    // The size of an atom string includes its terminating null, which the text must not keep:
    // "abc" arrives with size 4 and gives 3 characters. Bounding the search by the size also
    // covers a value without a null.
    stored.result.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
    return LV2_STATE_SUCCESS;
}

/** Runs one block on a connected instance and saves its state through the plug-in's state interface. */
bool runAndSave (LilvInstance* instance, Host& host, StoredState& stored)
{
    lilv_instance_activate (instance);
    // The plug-in receives the values during this run, so saving before it would give the state
    // without them.
    lilv_instance_run (instance, blockLength);
    const auto* state = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    const bool saved = state != nullptr
                       && state->save (lilv_instance_get_handle (instance), store, &stored,
                                       LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features())
                              == LV2_STATE_SUCCESS;
    lilv_instance_deactivate (instance);
    // Exactly one property must have come in: none leaves nothing to return, and with several the
    // result would hold just the last text.
    return saved && stored.count == 1;
}

Lv2State saveFrom (LilvWorld* world, const LilvPlugin* plugin, const char* pluginUri,
                   const std::vector<Lv2Value>& values)
{
    // Declared before the instance is made and destroyed after it is freed, since the plug-in
    // holds pointers to the table and the host's features.
    Urids urids;
    Host host (urids);
    StoredState stored { urids, {}, 0 };
    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, host.features());
    if (instance == nullptr)
    {
        stored.result.error = "lilv cannot instantiate the plug-in";
        return stored.result;
    }

    Ports ports;
    // A failed connection skips the run and keeps its own error text.
    if (connectPorts (world, plugin, instance, urids, pluginUri, values, ports, stored.result.error)
        && ! runAndSave (instance, host, stored))
        stored.result.error = "the plug-in did not save its state as one text property";
    // Freed while the port buffers it is connected to still exist.
    lilv_instance_free (instance);
    return stored.result;
}
} // namespace

Lv2State saveLv2State (const std::string& bundlePath, const char* pluginUri, const std::vector<Lv2Value>& values)
{
    LilvWorld* world = lilv_world_new();
    // The slash marks the path as a directory: lilv expects a bundle's URI to end with one.
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, (bundlePath + "/").c_str());
    LilvNode* uri = lilv_new_uri (world, pluginUri);
    // Loads just this bundle, so a copy installed elsewhere on the system cannot be picked up
    // instead.
    lilv_world_load_bundle (world, bundle);

    Lv2State result;
    // The plug-in belongs to the world and is not freed here. The result holds its own strings, so
    // it outlives both.
    if (const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri))
        result = saveFrom (world, plugin, pluginUri, values);
    else
        result.error = std::string ("lilv finds no plug-in ") + pluginUri + " in " + bundlePath;

    // The nodes were made from the world, so they go before it.
    lilv_node_free (uri);
    lilv_node_free (bundle);
    lilv_world_free (world);
    return result;
}
} // namespace zuzov::presets
