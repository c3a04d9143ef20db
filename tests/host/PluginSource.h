#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostParameters.h"

/** One built bundle opened through JUCE's plug-in hosting, as a host would: the VST3 bundle by its path, the LV2
    plug-in by its URI after loading the folder that holds the bundle. Makes fresh instances on demand. */
class PluginSource
{
public:
    /** `lv2Uri` names the plug-in an LV2 bundle holds: the suite's edition's unless told. */
    static std::unique_ptr<PluginSource> open (PluginFormatKind kind, const juce::File& bundle, juce::String& error,
                                               const juce::String& lv2Uri = HostParameters::lv2Uri());

    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int blockSize, juce::String& error) const;

    /** The channels a block for the instance holds: its main buses', and an LV2 key input's, which the framework's
        LV2 wrapper always declares (its ports are required, so a host should feed them, with silence if nothing
        else; one that plays the main buses only leaves them unconnected). */
    static int channelsOf (const juce::AudioPluginInstance& instance)
    {
        return juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    }

    PluginFormatKind kind() const { return formatKind; }
    juce::String name() const { return formatKind == PluginFormatKind::vst3 ? "VST3" : "LV2"; }
    const juce::File& bundle() const { return bundleDir; }

private:
    PluginSource (PluginFormatKind, juce::File, std::unique_ptr<juce::AudioPluginFormat>, juce::PluginDescription);

    PluginFormatKind formatKind;
    juce::File bundleDir;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
};
