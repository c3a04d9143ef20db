#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Options.h"
#include "ry/shell/ShellProcessor.h"

namespace zuzov::render
{

/** What every file of a run is rendered with: each setting given, in its own units, and the listen mode. */
struct Settings
{
    SettingValues values;
    Listen listen = Listen::result;

    bool bypassed() const;

    /** The value a setting is rendered with, given or not: what the processor's parameter holds after
        applySettings (the given value held to its range, or the renderer's default). */
    float valueOf (const juce::AudioProcessor& processor, int index) const;
};

/** The processor the renderer drives: the plug-in's own shell around the full de-esser, with every setting of the
    catalogue as a host parameter, where the plug-in shows the Lite's few and holds the rest. */
std::unique_ptr<ry::ShellProcessor> makeProcessor();

/** Sets the processor's host parameters the way a host does: by id, through the normalised value, so each value
    is held to its parameter's range. A setting not given takes the renderer's default, so with none given the
    processor runs as the Lite plug-in does. Returns one note per value that had to be held, e.g.
    "--freq 50000 held to 12000 Hz". */
juce::StringArray applySettings (juce::AudioProcessor& processor, const Settings& settings);

/** Tells the processor's engine what to let through: the result, or one of its listen signals. */
void applyListen (ry::ShellProcessor& processor, Listen listen);

} // namespace zuzov::render
