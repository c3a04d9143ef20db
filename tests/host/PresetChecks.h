#pragma once

#include "PluginSource.h"
#include "Report.h"

/** The factory presets in a host, as the build made them from the presets table: every preset is there under its
    label (VST3: a .vstpreset per label in the preset folder, loaded through the framework's VST3 hosting; LV2: the
    bundle's presets, which the framework's LV2 hosting finds and loads through lilv), and loading one into an
    instance holding a user's workspace sets the three values and turns Bypass off, and leaves the face's own text
    and the window scale as they were. */
namespace PresetChecks
{
/** VST3: every program in the component's program lists has a name (the framework lists the plug-in's one program
    there, and hosts show it). */
void programNames (const PluginSource& source, Report& report);

void loadEach (const PluginSource& source, const juce::File& vst3PresetFolder, Report& report);
} // namespace PresetChecks
