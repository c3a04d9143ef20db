#include "Makers.h"

#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Lv2Host.h"
#include "PresetState.h"
#include "Values.h"

namespace zuzov::presets
{
namespace
{
/** One preset's body in Turtle: the plug-in's state property holding the preset's state. */
struct PresetBody
{
    std::string key;
    juce::String text;
};

/** A fresh instance's state with the preset's values, made into the preset's state. */
bool savePreset (const Edition& edition, const juce::File& bundle, const Preset& preset, PresetBody& body,
                 juce::String& error)
{
    std::vector<Lv2Value> values;
    for (const auto& value : preset.values)
        values.push_back ({ value.id, (float) value.plain });

    const auto state = saveLv2State (bundle.getFullPathName().toStdString(), edition.lv2Uri.toRawUTF8(), values);
    if (! state.error.empty())
    {
        error = state.error;
        return false;
    }

    // The framework's wrapper stores the state as its own base-64 text of the bytes the plug-in saved.
    juce::MemoryBlock saved;
    if (! saved.fromBase64Encoding (state.text))
    {
        error = "the plug-in's state text is not the framework's base 64";
        return false;
    }
    const auto bytes = presetFromSavedState (saved, preset.name, error);
    body = { state.key, bytes.toBase64Encoding() };
    return ! bytes.isEmpty();
}

juce::String presetUri (const Edition& edition, const Preset& preset)
{
    return edition.lv2Uri + "/presets/" + preset.name;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** The presets' own file: each preset's label, what it applies to and its state. */
juce::String presetsTurtle (const Edition& edition, const std::vector<PresetBody>& bodies)
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    // The property the states below are held under, described so that validators and readers know it.
    if (! bodies.empty())
        ttl << "\n<" << bodies.front().key << ">\n"
            << "\ta rdf:Property ;\n"
            << "\trdfs:label \"Plug-in state\" ;\n"
            << "\trdfs:comment \"The plug-in's own saved state, as the framework's base-64 text.\" .\n";
    for (size_t i = 0; i < bodies.size(); ++i)
        ttl << "\n<" << presetUri (edition, edition.presets[i]) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << edition.lv2Uri << "> ;\n"
            << "\trdfs:label " << quoted (edition.presets[i].label) << " ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << bodies[i].key << "> " << quoted (bodies[i].text) << "\n"
            << "\t] .\n";
    return ttl;
}

/** The manifest as the framework wrote it, without any preset it lists (the framework's own one-program entry, or
    ours from an earlier build), and then ours, each pointing at the presets' file. Blocks are separated by blank
    lines, as the framework writes them and as this function writes its own. */
juce::String manifestWithPresets (const Edition& edition, const juce::String& manifest)
{
    juce::StringArray kept;
    for (const auto& block : juce::StringArray::fromTokens (manifest.replace ("\n\n", "\x01"), "\x01", ""))
        if (! block.contains ("pset:Preset") && ! block.contains ("presets#Preset") && block.trim().isNotEmpty())
            kept.add (block.trimEnd());

    for (const auto& preset : edition.presets)
        kept.add ("<" + presetUri (edition, preset)
                  + ">\n"
                    "\ta <http://lv2plug.in/ns/ext/presets#Preset> ;\n"
                    "\t<http://lv2plug.in/ns/lv2core#appliesTo> <"
                  + edition.lv2Uri
                  + "> ;\n"
                    "\t<http://www.w3.org/2000/01/rdf-schema#label> "
                  + quoted (preset.label)
                  + " ;\n"
                    "\t<http://www.w3.org/2000/01/rdf-schema#seeAlso> <presets.ttl> .");
    return kept.joinIntoString ("\n\n") + "\n";
}
} // namespace

bool makeLv2Presets (const Edition& edition, const juce::File& bundle, juce::String& error)
{
    std::vector<PresetBody> bodies;
    for (const auto& preset : edition.presets)
    {
        PresetBody body;
        if (! savePreset (edition, bundle, preset, body, error))
        {
            error = juce::String (preset.name) + ": " + error;
            return false;
        }
        bodies.push_back (body);
    }

    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! bundle.getChildFile ("presets.ttl").replaceWithText (presetsTurtle (edition, bodies))
        || ! manifest.replaceWithText (manifestWithPresets (edition, manifest.loadFileAsString())))
    {
        error = "cannot write the presets into " + bundle.getFullPathName();
        return false;
    }
    return true;
}
} // namespace zuzov::presets
