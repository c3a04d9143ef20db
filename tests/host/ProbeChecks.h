#pragma once

#include "PluginBinaries.h"
#include "PluginSource.h"
#include "Report.h"

/** Checks that the probe can be believed when it counts nothing: it counts on an armed thread, and it attributes an
    event to a function inside the plug-in when that function is on the stack. The second is shown on the
    framework wrapper's own processing lock, which every format takes around our processBlock on each block. */
namespace ProbeChecks
{
void counting (Report& report);
void attribution (const PluginSource& source, const PluginBinaries& binaries, Report& report);
} // namespace ProbeChecks
