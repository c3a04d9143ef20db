#pragma once

#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

namespace zuzov::render
{

/** The settings the command line asks for, in the parameters' own units; unset ones keep their defaults. */
struct Settings
{
    std::optional<float> freq, thr, range;
    bool bypass = false;
};

/** Sets the processor's host parameters the way a host does: by id, through the normalised value, so each value
    is held to its parameter's range. Returns one note per value that had to be held, e.g.
    "--freq 50000 held to 12000 Hz". */
juce::StringArray applySettings (juce::AudioProcessor& processor, const Settings& settings);

} // namespace zuzov::render
