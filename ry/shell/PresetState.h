#pragma once

#include <juce_core/juce_core.h>

namespace ry::presetState
{
/** The root attribute that marks a saved state as a factory preset's, holding the preset's name.

    A preset sets parameter values and nothing of the user's workspace: restoring a marked state keeps the face's
    own text and the engine's text where the document leaves them out (an ordinary saved state that leaves them out
    still clears them, as it always did), and the mark itself is dropped so that the next save is an ordinary one.
    Header-only on juce_core, so that the build's preset maker, which hosts the plug-in rather than linking it, marks
    presets with the very rules the processor reads them by. */
inline constexpr const char* attribute = "preset";

/** Turns a state the plug-in saved into a preset's: the parameters' children stay, every root attribute (the
    face's text, the window scale, the engine's text and whatever a later version adds) goes, and the mark is set. */
inline void makePreset (juce::XmlElement& root, const juce::String& name)
{
    root.removeAllAttributes();
    root.setAttribute (attribute, name);
}
} // namespace ry::presetState
