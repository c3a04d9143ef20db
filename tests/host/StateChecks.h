#pragma once

#include "PluginSource.h"
#include "Report.h"

/** Saved state through a host, at 48 kHz:
    - round trip: the state bytes of an instance, given to a fresh instance, come back from it byte for byte, and
      carry the plain values that were set (a table of cases: defaults, random values, both ends of every range);
    - restore while running: the message thread restores a series of states while the audio thread processes;
      the output stays clean, our processBlock neither allocates nor locks meanwhile, and the last state restored
      is the state the instance then saves. LV2 hosts serialise a restore with processing (the plug-in does not
      declare thread-safe restore), VST3 hosts do not. */
namespace StateChecks
{
void roundTrip (const PluginSource& source, Report& report);
void restoreWhileRunning (const PluginSource& source, Report& report);
} // namespace StateChecks
