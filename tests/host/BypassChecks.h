#pragma once

#include "PluginSource.h"
#include "Report.h"

/** Both bypasses through a host, at 48 kHz: our own Bypass parameter (the face's power switch, the control a host
    shows for it) and the host's own (LV2's enabled port; under VST3 the host's bypass is our parameter itself).
    A table of cases switches them from a running, de-essing instance: either one on gives the input delayed by the
    plug-in's latency, reached by a fade rather than a jump, with neither on the output stays de-essed, and our
    Bypass reads back, in the host and in the saved state, as it was set, whatever the host's bypass is. */
namespace BypassChecks
{
void bothBypasses (const PluginSource& source, Report& report);
} // namespace BypassChecks
