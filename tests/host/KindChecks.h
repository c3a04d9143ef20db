#pragma once

#include "PluginSource.h"
#include "Report.h"

/** Each of our parameters the host finds, as the host's framework reads it from the format's own description: a
    toggle as an on/off switch of two steps, a choice as one step per choice, a continuous setting without steps.
    Hosts build their controls and automation lanes from these answers (an LV2 host from the bundle's description
    alone). Every setting of the settings table is looked for, so an edition's choices are checked as its toggles. */
namespace KindChecks
{
void asHostsSee (const PluginSource& source, Report& report);
} // namespace KindChecks
