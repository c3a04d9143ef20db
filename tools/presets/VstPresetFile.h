#pragma once

#include <juce_core/juce_core.h>

namespace zuzov::presets
{
/** A .vstpreset file: the component's class id and its chunks (`Comp`: the component's state, `Cont`: the
    controller's). Little-endian throughout: "VST3", version 1, the class id as 32 hex characters, the offset of the
    chunk list; the chunks' bytes; then "List", a count and per chunk its id, offset and size. */
struct VstPresetFile
{
    juce::String classId;
    juce::MemoryBlock component;
    juce::MemoryBlock controller;

    /** Empty `classId` when the bytes are not a preset file with a component chunk. */
    static VstPresetFile read (const juce::MemoryBlock& bytes);

    juce::MemoryBlock write() const;
};
} // namespace zuzov::presets
