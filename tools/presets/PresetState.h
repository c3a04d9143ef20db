#pragma once

#include <juce_core/juce_core.h>

namespace zuzov::presets
{
/** A state the plug-in saved through a format's wrapper, made into a factory preset's: the plug-in's own document at
    its start is cut down to what a preset sets and marked (ry/shell/PresetState.h); whatever the wrapper put after it
    (the VST3 wrapper's private data) stays byte for byte. Empty, with the reason in `error`, when the bytes do not
    start with one of our documents. */
juce::MemoryBlock presetFromSavedState (const juce::MemoryBlock& saved, const juce::String& name, juce::String& error);
} // namespace zuzov::presets
