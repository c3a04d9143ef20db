#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "HostParameters.h"

/** Our own saved state as it travels inside a host's state bytes: VST3 hosts wrap the component state as base64 in
    an XML document; LV2 hosts write Turtle in which the wrapper stored our bytes as a base64 string. Reading it back
    shows the plain values the plug-in itself holds, whatever the format's normalisation. */
namespace InnerState
{
/** Our "RYPLUGIN" document, or null when the host bytes hold none. */
std::unique_ptr<juce::XmlElement> read (PluginFormatKind format, const juce::MemoryBlock& hostBytes);

/** The host bytes with our document inside them replaced by this one, everything around it kept: what a host
    would hold had the plug-in saved that document. Empty when the host bytes hold none of ours. */
juce::MemoryBlock replaced (PluginFormatKind format, const juce::MemoryBlock& hostBytes, const juce::XmlElement& state);

/** The "value" of the "PARAM" child with this id, or NaN. */
float paramValue (const juce::XmlElement& state, const juce::String& id);

/** Empty when the plug-in's own state inside the host bytes holds these plain values, else what differs. */
juce::String differences (PluginFormatKind format, const juce::MemoryBlock& hostBytes,
                          const HostParameters::Values& expected);
} // namespace InnerState
