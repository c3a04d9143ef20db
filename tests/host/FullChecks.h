#pragma once

#include "PluginSource.h"
#include "Report.h"

/** What only the full edition does, in a host: its look-ahead moves the latency the host compensates, behind the
    frame's fade and without a click; its key input keys the detector when the Key setting asks for it and the host
    feeds the bus, and changes nothing otherwise; and at its defaults it sounds exactly as the Lite does. */
namespace FullChecks
{
void latencyFollowsLookAhead (const PluginSource& source, Report& report);
void keyedDetection (const PluginSource& source, Report& report);

/** `lite` is the Lite's bundle of the same format: both render the same input, sample for sample. */
void sameAsLite (const PluginSource& full, const PluginSource& lite, Report& report);
} // namespace FullChecks
