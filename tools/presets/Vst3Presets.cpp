#include "Makers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "PresetState.h"
#include "Values.h"
#include "VstPresetFile.h"

namespace zuzov::presets
{
namespace
{
/** The VST3 wrapper's id for one of our parameters: the hash of our id, kept positive. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const char* id)
{
    const auto hostId = juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
    for (auto* param : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            if (hosted->getParameterID() == hostId)
                return param;
    return nullptr;
}

/** Sets each value as a host's generic editor does with typed text (the plug-in maps it through its own curve),
    then runs one block so that the component side holds what the controller was told. */
bool setValues (juce::AudioPluginInstance& instance, const Preset& preset, juce::String& error)
{
    for (const auto& value : preset.values)
    {
        auto* param = findParameter (instance, value.id);
        if (param == nullptr)
        {
            error = juce::String ("the VST3 plug-in has no parameter '") + value.id + "'";
            return false;
        }
        // A choice's text is its label, not its index: a step goes as the step's normalised value.
        param->setValue (value.steps > 0 ? (float) (value.plain / value.steps)
                                         : param->getValueForText (juce::String (value.plain)));
    }

    instance.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (std::max (2, instance.getTotalNumInputChannels()), 512);
    audio.clear();
    juce::MidiBuffer midi;
    instance.processBlock (audio, midi);
    instance.releaseResources();
    return true;
}

/** The instance's state as a .vstpreset, saved through the framework's VST3 hosting as a host saves one. */
juce::MemoryBlock savedPresetFile (juce::AudioPluginInstance& instance)
{
    struct Saver : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { bytes = client.getPreset(); }
        juce::MemoryBlock bytes;
    } saver;
    instance.getExtensions (saver);
    return saver.bytes;
}

bool makeOne (juce::VST3PluginFormat& format, const juce::PluginDescription& description, const Preset& preset,
              const juce::File& outDir, juce::String& error)
{
    // A fresh instance per preset: nothing of one preset can leak into the next.
    auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
    if (instance == nullptr || ! setValues (*instance, preset, error))
        return false;

    auto file = VstPresetFile::read (savedPresetFile (*instance));
    if (file.classId.isEmpty())
    {
        error = "the VST3 hosting saved no preset file with the component's state";
        return false;
    }

    file.component = presetFromSavedState (file.component, preset.name, error);
    if (file.component.isEmpty())
        return false;

    const auto target = outDir.getChildFile (juce::String (preset.label) + ".vstpreset");
    const auto bytes = file.write();
    if (! target.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }
    return true;
}
} // namespace

bool makeVst3Presets (const Edition& edition, const juce::File& bundle, const juce::File& outDir, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.size() != 1)
    {
        error = "expected one VST3 plug-in in " + bundle.getFullPathName() + ", found " + juce::String (found.size());
        return false;
    }
    if (! outDir.createDirectory())
    {
        error = "cannot create " + outDir.getFullPathName();
        return false;
    }

    for (const auto& preset : edition.presets)
        if (! makeOne (format, *found[0], preset, outDir, error))
        {
            error = juce::String (preset.name) + ": " + error;
            return false;
        }
    return true;
}
} // namespace zuzov::presets
