#include "PresetChecks.h"

#include <cmath>
#include <vector>

#include "HostParameters.h"
#include "InnerState.h"
#include "zuzov/PresetsTable.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// A user's workspace: values away from every preset's, bypassed, a face text and a window scale of its own.
constexpr const char* userFace = R"({"note":"the user's own"})";
constexpr double userScale = 1.5;

/** The user's values: the Lite's chosen by hand, the full edition's each at 83 % of its range (a choice at the
    nearest one), all away from the defaults a preset may set; bypassed. */
HostParameters::Values userValues()
{
    if (HostParameters::edition() == Edition::lite)
        return { 2345.0f, -33.0f, 21.0f, 1.0f };
    HostParameters::Values values;
    for (const auto& spec : HostParameters::specs())
        values.push_back (spec.toggle            ? 1.0f
                          : spec.choices.empty() ? spec.min + 0.83f * (spec.max - spec.min)
                                                 : std::round (0.83f * spec.max));
    return values;
}

/** A factory preset as the edition's table has it: what hosts list it by, and what loading it must set. */
struct Preset
{
    juce::String name;
    juce::String label;
    HostParameters::Values expected; // in host order, Bypass off
};

std::vector<Preset> editionPresets()
{
    std::vector<Preset> presets;
    if (HostParameters::edition() == Edition::lite)
        for (const auto& p : zuzov::factoryPresets)
            presets.push_back (
                { p.name, p.label, { (float) p.frequencyHz, (float) p.thresholdDb, (float) p.rangeDb, 0.0f } });
    else
        for (const auto& p : zuzov::full::factoryPresets)
            presets.push_back ({ p.name, p.label, { std::begin (p.values), std::end (p.values) } });
    return presets;
}

void settle (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (PluginSource::channelsOf (instance), blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock bytes;
    instance.getStateInformation (bytes);
    return bytes;
}

/** Restores the user's workspace into the instance, through the host's own state bytes. */
bool holdWorkspace (juce::AudioPluginInstance& instance, PluginFormatKind kind)
{
    const auto hostBytes = stateOf (instance);
    auto state = InnerState::read (kind, hostBytes);
    if (state == nullptr)
        return false;

    state->setAttribute ("ui", userFace);
    state->setAttribute ("winScale", userScale);
    for (int i = 0; i < HostParameters::count(); ++i)
        if (auto* param = state->getChildByAttribute ("id", HostParameters::specs()[(size_t) i].id))
            param->setAttribute ("value", userValues()[(size_t) i]);

    const auto workspace = InnerState::replaced (kind, hostBytes, *state);
    instance.setStateInformation (workspace.getData(), (int) workspace.getSize());
    settle (instance);
    const auto held = InnerState::read (kind, stateOf (instance));
    return held != nullptr && held->getStringAttribute ("ui") == userFace;
}

/** LV2: the preset's program, found by its label among those the hosting found for the plug-in. */
int programLabelled (juce::AudioPluginInstance& instance, const juce::String& label)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == label)
            return i;
    return -1;
}

/** A .vstpreset loaded through the framework's VST3 hosting, as VST3PluginFormat::setStateFromVSTPresetFile does
    (that function is deprecated in favour of this route to the same loader). */
bool loadVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    struct Loader : juce::ExtensionsVisitor
    {
        explicit Loader (const juce::MemoryBlock& b) : data (b) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }
        const juce::MemoryBlock& data;
        bool loaded = false;
    } loader (bytes);
    instance.getExtensions (loader);
    return loader.loaded;
}

bool loadPreset (juce::AudioPluginInstance& instance, PluginFormatKind kind, const Preset& preset,
                 const juce::File& vst3Folder, juce::String& error)
{
    if (kind == PluginFormatKind::vst3)
    {
        const auto file = vst3Folder.getChildFile (preset.label + ".vstpreset");
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes) || ! loadVstPreset (instance, bytes))
        {
            error = "the VST3 hosting does not load " + file.getFullPathName();
            return false;
        }
        return true;
    }

    const int program = programLabelled (instance, preset.label);
    if (program < 0)
    {
        error = "no program labelled \"" + preset.label + "\"";
        return false;
    }
    instance.setCurrentProgram (program);
    return true;
}

/** Empty when the instance holds the preset's values with Bypass off and the user's face text and scale. */
juce::String afterLoading (juce::AudioPluginInstance& instance, PluginFormatKind kind, const Preset& preset)
{
    const auto hostBytes = stateOf (instance);
    juce::StringArray problems;
    problems.add (InnerState::differences (kind, hostBytes, preset.expected));

    if (const auto state = InnerState::read (kind, hostBytes))
    {
        if (state->getStringAttribute ("ui") != userFace)
            problems.add ("the face's text became \"" + state->getStringAttribute ("ui") + "\"");
        if (state->getDoubleAttribute ("winScale") != userScale)
            problems.add ("the window scale became " + state->getStringAttribute ("winScale", "none"));
    }
    problems.removeEmptyStrings();
    return problems.joinIntoString ("; ");
}
} // namespace

namespace PresetChecks
{
void loadEach (const PluginSource& source, const juce::File& vst3Folder, Report& report)
{
    juce::StringArray listed, labels;
    const auto presets = editionPresets();
    for (const auto& preset : presets)
        labels.add (preset.label);

    for (const auto& preset : presets)
    {
        juce::String error;
        auto instance = source.create (rate, blockSize, error);
        if (instance == nullptr)
        {
            report.check (source.name() + " instance for preset " + preset.name, false, error);
            continue;
        }
        instance->prepareToPlay (rate, blockSize);

        bool ok = holdWorkspace (*instance, source.kind());
        if (! ok)
            error = "the user's workspace did not restore";
        ok = ok && loadPreset (*instance, source.kind(), preset, vst3Folder, error);
        if (ok)
        {
            settle (*instance);
            error = afterLoading (*instance, source.kind(), preset);
            ok = error.isEmpty();
        }
        report.check (source.name() + " preset \"" + preset.label
                          + "\" sets its values and Bypass off, and keeps "
                            "the face's text and the window scale",
                      ok, error);
    }

    // Everything listed is ours: the framework's own one-program preset must not show up beside them.
    if (source.kind() == PluginFormatKind::vst3)
    {
        for (const auto& file : vst3Folder.findChildFiles (juce::File::findFiles, false, "*"))
            listed.add (file.getFileName());
        for (auto& label : labels)
            label += ".vstpreset";
    }
    else
    {
        juce::String error;
        if (auto instance = source.create (rate, blockSize, error))
            for (int i = 0; i < instance->getNumPrograms(); ++i)
                listed.add (instance->getProgramName (i));
    }
    listed.sort (false);
    labels.sort (false);
    report.check (source.name() + " lists exactly the factory presets", listed == labels, listed.joinIntoString (", "));
}
} // namespace PresetChecks
