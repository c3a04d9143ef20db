#pragma once

#include <functional>

/** Runs work on a thread of its own, the way a host's audio callback runs beside its message thread, and keeps the
    message loop of the calling (message) thread turning until the work is done: plug-ins post to it (latency
    changes, parameter echoes) and a host that stopped pumping would not see them; it turns a little longer after
    the work, so that nothing is left pending. alongside, when given, runs on the message thread between turns of
    the loop until it returns false. */
void runOnAudioThread (const std::function<void()>& work, const std::function<bool()>& alongside = {});
