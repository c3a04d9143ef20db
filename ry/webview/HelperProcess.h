#pragma once

#include <juce_core/juce_core.h>
#include <sys/types.h>

namespace ry
{

/** The helper executable as a child process: started with posix_spawn, stopped in bounded time, reaped by its own
    pid only (hosts may ignore SIGCHLD or reap their own children).

    Start it from the message thread: the helper's parent-death signal fires when the thread that spawned it exits.
    posix_spawn rather than fork: a forked copy of a multithreaded host may deadlock on any lock before exec. */
class HelperProcess
{
public:
    HelperProcess() = default;
    ~HelperProcess();

    /** Starts `executable` with `arguments`, handing over `socketFd` as the helper's descriptor 3 (no other
        descriptor is inherited), with default signal handling and GDK_BACKEND=x11. False if it could not start. */
    bool start (const juce::File& executable, const juce::StringArray& arguments, int socketFd);

    /** Waits up to `graceMs` for the helper to leave on its own, then sends SIGTERM, then SIGKILL after `killMs`,
        and reaps it. Returns at once if it already exited. */
    void stop (int graceMs = 700, int killMs = 1200);

    /** Sends SIGKILL if the helper still runs, without waiting; hasExited reaps it later. */
    void killNow();

    /** Reaps the helper if it has exited; true when it is gone. */
    bool hasExited();

    pid_t getPid() const noexcept { return pid; }

    /** Where the component finds the helper: beside the binary this code was loaded from (the plug-in's .so inside
        its bundle, or the app, wherever it was started from). */
    static juce::File locate();

private:
    bool waitUntil (juce::uint32 deadlineMs);

    pid_t pid = -1;

    JUCE_DECLARE_NON_COPYABLE (HelperProcess)
};

} // namespace ry
