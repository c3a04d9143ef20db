/*
 * Checks factory presets through the hosting interfaces, once by asking a VST3 component for its
 * program names and once by loading each preset into a new instance. Each load starts from a user
 * workspace written into the plug-in's own state bytes, so the state read back afterwards shows
 * both what the preset changed and what it left alone. The order matters: prepare, restore the
 * workspace, load, run a block, then compare. Failures travel as text in an error string and end
 * in the report.
 */
#include "PresetChecks.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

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
// The order is frequency, threshold, range and bypass, the same as expected in afterLoading().
const HostParameters::Values userValues { 2345.0f, -33.0f, 21.0f, 1.0f };

// Runs one silent block so that a state or preset just set can take effect before the state is
// read back; the output is ignored. The instance must have been prepared.
void settle (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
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
    // The instance's own bytes serve as the template: the inner state is read out of them, edited
    // and put back.
    const auto hostBytes = stateOf (instance);
    auto state = InnerState::read (kind, hostBytes);
    if (state == nullptr)
        return false;

    state->setAttribute ("ui", userFace);
    state->setAttribute ("winScale", userScale);
    for (int i = 0; i < HostParameters::count; ++i)
        if (auto* param = state->getChildByAttribute ("id", HostParameters::specs()[(size_t) i].id))
            param->setAttribute ("value", userValues[(size_t) i]);

    const auto workspace = InnerState::replaced (kind, hostBytes, *state);
    instance.setStateInformation (workspace.getData(), (int) workspace.getSize());
    settle (instance);
    // Reads the state back, since setStateInformation() returns nothing; the face text alone
    // decides whether the restore worked.
    const auto held = InnerState::read (kind, stateOf (instance));
    return held != nullptr && held->getStringAttribute ("ui") == userFace;
}

/** LV2: the preset's program, found by its label among those the hosting found for the plug-in. */
int programLabelled (juce::AudioPluginInstance& instance, const juce::String& label)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == label)
            return i;
    // No program index is negative, so -1 tells the caller that the label is missing.
    return -1;
}

/** A .vstpreset loaded through the framework's VST3 hosting, as VST3PluginFormat::setStateFromVSTPresetFile does
    (that function is deprecated in favour of this route to the same loader). */
bool loadVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& bytes)
{
    struct Loader : juce::ExtensionsVisitor
    {
        // Holds a reference, so the bytes must outlive the visit, which ends before
        // loadVstPreset() returns.
        explicit Loader (const juce::MemoryBlock& b) : data (b) {}
        // An instance of another format is not handed to this overload, which leaves loaded false.
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }
        const juce::MemoryBlock& data;
        bool loaded = false;
    } loader (bytes);
    instance.getExtensions (loader);
    return loader.loaded;
}

bool loadPreset (juce::AudioPluginInstance& instance, PluginFormatKind kind, const zuzov::FactoryPreset& preset,
                 const juce::File& vst3Folder, juce::String& error)
{
    if (kind == PluginFormatKind::vst3)
    {
        // The file name is the preset's label, so the folder has to hold one such file for each
        // preset.
        const auto file = vst3Folder.getChildFile (juce::String (preset.label) + ".vstpreset");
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
        error = "no program labelled \"" + juce::String (preset.label) + "\"";
        return false;
    }
    // setCurrentProgram() gives no result, so success here means only that the program exists;
    // afterLoading() judges its effect.
    instance.setCurrentProgram (program);
    return true;
}

/** The names of every program in every program list the VST3 component offers, as a host asks for them through the
    format's unit interface (the framework's hosting reads them only when a program-change parameter exists). */
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& instance, juce::String& error)
{
    struct Lister : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IUnitInfo* units = nullptr;
            // A successful queryInterface() adds a reference, which the release() after the loops
            // gives back.
            if (client.getIComponentPtr()->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units)
                    != Steinberg::kResultOk
                || units == nullptr)
            {
                error = "the component has no unit interface";
                return;
            }
            for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                Steinberg::Vst::ProgramListInfo info {};
                if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                {
                    error = "program list " + juce::String (list) + " has no description";
                    // One bad list does not stop the others; error keeps the last failure only.
                    continue;
                }
                for (Steinberg::int32 program = 0; program < info.programCount; ++program)
                {
                    // Starts zeroed, so a call that fails without writing adds an empty string,
                    // which programNames() refuses as well.
                    Steinberg::Vst::String128 name {};
                    if (units->getProgramName (info.id, program, name) != Steinberg::kResultOk)
                        error = "program " + juce::String (program) + " of list " + juce::String (list)
                                + " answers no name";
                    using Utf16 = juce::CharPointer_UTF16;
                    // String128 holds 16-bit characters, which JUCE reads as UTF-16 up to the
                    // terminating zero.
                    names.add (juce::String (Utf16 (reinterpret_cast<const Utf16::CharType*> (name))));
                }
            }
            units->release();
        }
        juce::StringArray names;
        juce::String error;
    } lister;
    instance.getExtensions (lister);
    error = lister.error;
    return lister.names;
}

/** Empty when the instance holds the preset's values with Bypass off and the user's face text and scale. */
juce::String afterLoading (juce::AudioPluginInstance& instance, PluginFormatKind kind,
                           const zuzov::FactoryPreset& preset)
{
    const auto hostBytes = stateOf (instance);
    // Bypass is expected at 0 although the workspace had it at 1, so the preset has to turn it off
    // itself.
    const HostParameters::Values expected { (float) preset.frequencyHz, (float) preset.thresholdDb,
                                            (float) preset.rangeDb, 0.0f };
    juce::StringArray problems;
    problems.add (InnerState::differences (kind, hostBytes, expected));

    if (const auto state = InnerState::read (kind, hostBytes))
    {
        if (state->getStringAttribute ("ui") != userFace)
            problems.add ("the face's text became \"" + state->getStringAttribute ("ui") + "\"");
        // 1.5 is exact in binary, which allows an exact comparison; a missing attribute reads as 0
        // and counts as a change.
        if (state->getDoubleAttribute ("winScale") != userScale)
            problems.add ("the window scale became " + state->getStringAttribute ("winScale", "none"));
    }
    // An empty entry from differences() would otherwise leave a stray separator in front of the
    // other problems.
    problems.removeEmptyStrings();
    return problems.joinIntoString ("; ");
}
} // namespace

namespace PresetChecks
{
void programNames (const PluginSource& source, Report& report)
{
    if (source.kind() != PluginFormatKind::vst3)
        return;

    juce::String error;
    juce::StringArray names;
    if (auto instance = source.create (rate, blockSize, error))
        names = vst3ProgramNames (*instance, error);

    // A host lists each program by its name; one without a name shows up as an empty row.
    const bool named = ! names.isEmpty() && ! names.contains ({}) && error.isEmpty();
    // A failed create() leaves names empty, so it fails the check with its own error.
    report.check (source.name() + " names each program it lists", named,
                  error.isNotEmpty() ? error : "\"" + names.joinIntoString ("\", \"") + "\"");
}

void loadEach (const PluginSource& source, const juce::File& vst3Folder, Report& report)
{
    juce::StringArray listed, labels;
    for (const auto& preset : zuzov::factoryPresets)
        labels.add (preset.label);

    // A new instance per preset keeps the values of one preset from hiding a failure of the next.
    for (const auto& preset : zuzov::factoryPresets)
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
        // Each step runs only if the one before succeeded, so error holds the first failure.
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
        // The pattern takes every file, so a stray one of another type fails the comparison too.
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
    // Both sides are sorted because order does not matter here; equality still needs the same
    // count, so a duplicate fails.
    listed.sort (false);
    labels.sort (false);
    report.check (source.name() + " lists exactly the factory presets", listed == labels, listed.joinIntoString (", "));
}
} // namespace PresetChecks
