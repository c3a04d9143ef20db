#pragma once

#include <juce_core/juce_core.h>

#include "AudioThreadProbe.h"

/** The plug-in binaries this process has loaded from a bundle, and where given functions lie in them: the probe
    attributes an allocation or a lock to a function when it is on the stack. The plug-in is built with hidden
    visibility, so functions are found in the binary's full symbol table, not in the dynamic one. */
class PluginBinaries
{
public:
    /** Mangled name of ry::ShellProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&). */
    static constexpr const char* processBlock =
        "_ZN2ry14ShellProcessor12processBlockERN4juce11AudioBufferIfEERNS1_10MidiBufferE";

    static PluginBinaries loadedFrom (const juce::File& bundle);

    juce::StringArray paths() const;

    /** Every function whose mangled name starts with this name, compiler clones (".cold", ".part") included. */
    std::vector<probe::CodeRange> functions (const char* mangledName) const;

    /** All the code the binaries hold: their executable segments, where they are loaded. */
    std::vector<probe::CodeRange> code() const;

private:
    struct Object
    {
        juce::File file;
        std::uintptr_t base = 0;
        std::vector<probe::CodeRange> code;
    };

    std::vector<Object> objects;
};
