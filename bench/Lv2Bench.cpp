// Cost of the whole plug-in as a host sees it: the built LV2 bundle, loaded by its URI through lilv, runs 60 s of a
// stereo 48 kHz voice in host blocks of 64 and 256 samples, and the real-time factor is printed for each (seconds of
// audio processed per second of the calling thread's processor time, with wall-clock time beside it).
//
// One command, after a Release build (`cmake --build build --target zuzov_lv2_bench`), on a quiet core:
//     taskset -c 3 build/bench/zuzov_lv2_bench          (the Lite, both block sizes, median of 5 passes each)
//     build/bench/zuzov_lv2_bench --full --modes        (the full edition, once per Reduce mode)
//     build/bench/zuzov_lv2_bench --blocks 64 --repeat 9 --seconds 60
//     build/bench/zuzov_lv2_bench --bundle OTHER/Velloran\ Zuzov\ Lite.lv2   (another build of the same URI)
//     build/bench/zuzov_lv2_bench --bundle B.lv2 --uri URI --set mode=0 --set key=1   (any bundle, settings by id)
// A setting is set as a host sets it, by a patch:Set of the plug-in's parameter before the first block; a key input
// (the full edition's) is fed the same voice, as a host routing a key would. --modes sets Reduce to each of its
// choices in turn.
// The engine alone: build/bench/zuzov_engine_bench --benchmark_filter=defaultSettings --benchmark_repetitions=5
//
// JUCE's LV2 plug-ins need urid:map, options with bufsz:maxBlockLength and bufsz:boundedBlockLength, and always have
// an atom input and output port, so this is a small host of its own rather than lv2apply.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DemoVoice.h"
#include "zuzov/SettingsTable.h"

namespace zuzov::bench
{

namespace
{
constexpr double rate = 48000.0;
constexpr size_t atomCapacity = 16384; // bytes per atom port buffer

/** The urid:map feature: every URI gets the next number, for the life of the host. */
struct UridMap
{
    std::map<std::string, LV2_URID> ids;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        const auto id = (LV2_URID) ids.size() + 1;
        ids.emplace (uri, id);
        return id;
    }
};

/** An atom sequence buffer, 8-byte aligned as LV2 asks. */
struct AtomBuffer
{
    std::vector<uint64_t> words = std::vector<uint64_t> (atomCapacity / sizeof (uint64_t));
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }
};

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double wallSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

/** A setting to set before the first block: the parameter's id (the part of its URI after the plug-in's and a
    colon) and its value in its own units. */
using Setting = std::pair<std::string, float>;

struct Options
{
    std::vector<int> blocks { 64, 256 };
    int repeat = 5;
    double seconds = 60.0;
    std::string bundle = ZUZOV_LV2_BUNDLE;
    std::string uri = ZUZOV_LV2_URI;
    std::vector<Setting> settings;
    bool modes = false;
};

struct Pass
{
    double cpu = 0.0, wall = 0.0; // seconds spent in run()
    double outRms = 0.0;
    uint64_t outHash = 0; // FNV-1a of the output samples' bits, zeros unsigned: equal hashes mean equal output
};

class Host
{
public:
    Host (const char* bundlePath, const char* uri) : pluginUri (uri)
    {
        world = lilv_world_new();
        std::string folder = bundlePath;
        if (folder.back() != '/')
            folder += '/';
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, folder.c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        LilvNode* uriNode = lilv_new_uri (world, uri);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);

        audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

        urid.handle = &idMap;
        urid.map = &UridMap::map;
        sequenceType = UridMap::map (&idMap, LV2_ATOM__Sequence);
        chunkType = UridMap::map (&idMap, LV2_ATOM__Chunk);
        intType = UridMap::map (&idMap, LV2_ATOM__Int);
    }

    ~Host()
    {
        for (LilvNode* n : { audioClass, controlClass, atomClass, inputClass })
            lilv_node_free (n);
        lilv_world_free (world);
    }

    bool found() const { return plugin != nullptr; }

    /** Runs the stereo signal through a fresh instance in blocks of `block` samples, the settings set before the
        first; a key input, if there is one, gets the signal too. */
    Pass run (const std::vector<float>& left, const std::vector<float>& right, int block,
              const std::vector<Setting>& settings)
    {
        Pass pass;
        maxBlock = block;
        const LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&idMap, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType,
              &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&idMap, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType,
              &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &urid };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        LilvInstance* instance = lilv_plugin_instantiate (plugin, rate, features);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "the plug-in did not instantiate\n");
            std::exit (1);
        }

        // Ports: audio inputs and outputs in order, atom ports with their buffers, control ports at their defaults.
        const uint32_t portCount = lilv_plugin_get_num_ports (plugin);
        std::vector<float> mins (portCount), maxs (portCount), defaults (portCount);
        lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defaults.data());
        std::vector<float> controls (portCount, 0.0f);
        std::vector<uint32_t> audioIns, audioOuts;
        AtomBuffer atomIn, atomOut;
        LV2_Atom_Sequence* outSequence = nullptr;
        for (uint32_t p = 0; p < portCount; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                (input ? audioIns : audioOuts).push_back (p);
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
                lilv_instance_connect_port (instance, p, &controls[p]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                if (input)
                {
                    auto* s = atomIn.sequence();
                    s->atom.type = sequenceType;
                    s->atom.size = sizeof (LV2_Atom_Sequence_Body);
                    s->body.unit = s->body.pad = 0;
                    lilv_instance_connect_port (instance, p, s);
                }
                else
                {
                    outSequence = atomOut.sequence();
                    lilv_instance_connect_port (instance, p, outSequence);
                }
            }
            else
            {
                lilv_instance_connect_port (instance, p, nullptr);
            }
        }
        if ((audioIns.size() != 2 && audioIns.size() != 4) || audioOuts.size() != 2)
        {
            std::fprintf (stderr,
                          "expected a stereo plug-in (with or without a stereo key), found %zu inputs and %zu "
                          "outputs\n",
                          audioIns.size(), audioOuts.size());
            std::exit (1);
        }

        std::vector<float> outL (left.size()), outR (right.size());
        lilv_instance_activate (instance);

        const size_t total = left.size() / (size_t) block * (size_t) block;
        const double cpu0 = threadSeconds(), wall0 = wallSeconds();
        for (size_t at = 0; at < total; at += (size_t) block)
        {
            // The host's own share of a block: point the ports at this block (a key's at the same signal), the
            // settings in the first block's input sequence, and hand the output sequence its room.
            for (size_t in = 0; in < audioIns.size(); ++in)
                lilv_instance_connect_port (instance, audioIns[in],
                                            const_cast<float*> ((in % 2 == 0 ? left : right).data() + at));
            if (at == 0)
                writeSettings (atomIn, settings);
            else if (at == (size_t) block)
                writeSettings (atomIn, {});
            lilv_instance_connect_port (instance, audioOuts[0], outL.data() + at);
            lilv_instance_connect_port (instance, audioOuts[1], outR.data() + at);
            if (outSequence != nullptr)
            {
                outSequence->atom.type = chunkType;
                outSequence->atom.size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
            }
            lilv_instance_run (instance, (uint32_t) block);
        }
        pass.cpu = threadSeconds() - cpu0;
        pass.wall = wallSeconds() - wall0;

        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);

        double sum = 0.0;
        for (size_t i = 0; i < total; ++i)
            sum += (double) outL[i] * outL[i] + (double) outR[i] * outR[i];
        pass.outRms = std::sqrt (sum / (2.0 * (double) total));
        uint64_t hash = 14695981039346656037ull;
        for (const auto* channel : { &outL, &outR })
            for (size_t i = 0; i < total; ++i)
            {
                const float sample = (*channel)[i] == 0.0f ? 0.0f : (*channel)[i];
                uint32_t bits = 0;
                std::memcpy (&bits, &sample, sizeof (bits));
                hash = (hash ^ bits) * 1099511628211ull;
            }
        pass.outHash = hash;
        return pass;
    }

private:
    /** The input sequence holding one patch:Set per setting, at frame 0. */
    void writeSettings (AtomBuffer& buffer, const std::vector<Setting>& settings)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urid);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.words.data()), atomCapacity);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [id, value] : settings)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, UridMap::map (&idMap, LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, UridMap::map (&idMap, LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, UridMap::map (&idMap, (pluginUri + ":" + id).c_str()));
            lv2_atom_forge_key (&forge, UridMap::map (&idMap, LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);
    }

    std::string pluginUri;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvNode *audioClass = nullptr, *controlClass = nullptr, *atomClass = nullptr, *inputClass = nullptr;
    UridMap idMap;
    LV2_URID_Map urid {};
    LV2_URID sequenceType = 0, chunkType = 0, intType = 0;
    int32_t maxBlock = 0, minBlock = 1;
};

bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--blocks" && hasValue)
        {
            o.blocks.clear();
            const std::string list = argv[++i];
            for (size_t at = 0; at < list.size();)
            {
                const size_t comma = std::min (list.find (',', at), list.size());
                o.blocks.push_back (std::atoi (list.substr (at, comma - at).c_str()));
                at = comma + 1;
            }
        }
        else if (a == "--repeat" && hasValue)
            o.repeat = std::atoi (argv[++i]);
        else if (a == "--seconds" && hasValue)
            o.seconds = std::atof (argv[++i]);
        else if (a == "--bundle" && hasValue)
            o.bundle = argv[++i];
        else if (a == "--uri" && hasValue)
            o.uri = argv[++i];
        else if (a == "--full")
        {
            o.bundle = ZUZOV_FULL_LV2_BUNDLE;
            o.uri = ZUZOV_FULL_LV2_URI;
        }
        else if (a == "--modes")
            o.modes = true;
        else if (a == "--set" && hasValue)
        {
            const std::string setting = argv[++i];
            const size_t equals = setting.find ('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            char* end = nullptr;
            const float value = std::strtof (setting.c_str() + equals + 1, &end);
            if (*end != '\0' || ! std::isfinite (value))
                return false;
            o.settings.emplace_back (setting.substr (0, equals), value);
        }
        else
            return false;
    }
    const bool blocksOk = ! o.blocks.empty()
                          && std::all_of (o.blocks.begin(), o.blocks.end(), [] (int b) { return b >= 1 && b <= 8192; });
    return blocksOk && o.repeat >= 1 && o.seconds >= 1.0 && o.seconds <= 3600.0;
}
} // namespace

int benchMain (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: zuzov_lv2_bench [--blocks 64,256] [--repeat 5] [--seconds 60] [--bundle PATH] "
                              "[--uri URI | --full] [--set ID=VALUE]... [--modes]\n");
        return 2;
    }

    Host host (options.bundle.c_str(), options.uri.c_str());
    if (! host.found())
    {
        std::fprintf (stderr, "%s not found in %s\n", options.uri.c_str(), options.bundle.c_str());
        return 1;
    }

    // The demo voice on the left; on the right the same voice 7 ms later and 1 dB down, so the channels differ.
    const auto voice = demo::makeVoice (options.seconds, rate);
    const std::vector<float>& left = voice.samples;
    std::vector<float> right (left.size(), 0.0f);
    const size_t offset = (size_t) (0.007 * rate);
    for (size_t i = offset; i < right.size(); ++i)
        right[i] = left[i - offset] * 0.891f;

    const double audioSeconds = (double) left.size() / rate;
    std::printf ("%s, %.0f s stereo at %.0f Hz, median of %d passes\n", options.uri.c_str(), audioSeconds, rate,
                 options.repeat);

    // Each line's settings and its name: the settings given, or with --modes those and each Reduce mode in turn.
    std::vector<std::pair<std::string, std::vector<Setting>>> runs;
    if (! options.modes)
        runs.emplace_back ("", options.settings);
    else
    {
        const auto& reduce = zuzov::fxp::table::settings[zuzov::fxp::mode];
        for (int c = 0; c < reduce.choiceCount; ++c)
        {
            auto settings = options.settings;
            settings.emplace_back (reduce.id, (float) c);
            runs.emplace_back (std::string (", ") + reduce.name + " " + reduce.choices[c], settings);
        }
    }

    for (const int block : options.blocks)
        for (const auto& [name, settings] : runs)
        {
            std::vector<double> cpu, wall;
            double outRms = 0.0;
            uint64_t outHash = 0;
            host.run (left, right, block, settings); // a first pass not counted: pages, caches and the loader settle
            for (int r = 0; r < options.repeat; ++r)
            {
                const Pass pass = host.run (left, right, block, settings);
                cpu.push_back (pass.cpu);
                wall.push_back (pass.wall);
                outRms = pass.outRms;
                outHash = pass.outHash;
            }
            const double counted = (double) (left.size() / (size_t) block * (size_t) block) / rate;
            std::printf ("block %4d%s: %7.1fx real time (thread CPU), %7.1fx (wall), output RMS %.4f, hash %016llx\n",
                         block, name.c_str(), counted / median (cpu), counted / median (wall), outRms,
                         (unsigned long long) outHash);
        }
    return 0;
}

} // namespace zuzov::bench

int main (int argc, char** argv)
{
    return zuzov::bench::benchMain (argc, argv);
}
