#pragma once

#include "PluginSource.h"
#include "Report.h"
#include "Screen.h"

namespace editorhost
{

struct CycleOptions
{
    int cycles = 10;
    juce::File artifacts; // screenshots land here
};

/** Opens the plug-in's editor from the bundle `source` came from, in a window of this host, `cycles` times while
    audio runs, and checks each time that its web view helper starts from beside the plug-in's binary, that the page
    paints, and that closing ends the helper and WebKit's processes; the first time it also resizes the editor through
    the format's wrapper. Afterwards nothing may be left: no child process, file, thread, window or memory growth.
    Message thread only. */
void runEditorCycles (const PluginSource& source, const CycleOptions& options, Screen& screen, Report& report);

} // namespace editorhost
