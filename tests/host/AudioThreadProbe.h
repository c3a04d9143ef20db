#pragma once

#include <cstdint>
#include <vector>

/** Counts what a processing thread does inside a host's processBlock call: heap calls (allocations and frees) and
    lock acquisitions. This program replaces the global allocation functions (operator new/delete and the malloc
    family) and the pthread lock functions (ProbeHooks.cpp); they count only on a thread that has armed the probe,
    so the message thread and the plug-in's own threads never count.

    Every counted event is also attributed: it is "own" when the plug-in's processBlock is on the call stack at that
    moment, which separates our code from the framework wrappers around it (their processing lock, parameter
    listeners), and "plug-in" when any code of the plug-in's binary is (the wrapper or ours), which separates both
    from the host's own work around the call. Sanitizer builds keep their own allocator and lock interceptors, so
    there the hooks are left out and available() is false. */
namespace probe
{
struct Counts
{
    std::int64_t heapCalls = 0;
    std::int64_t ownHeapCalls = 0;
    std::int64_t pluginHeapCalls = 0;
    std::int64_t locks = 0;
    std::int64_t ownLocks = 0;
    std::int64_t pluginLocks = 0;
};

struct CodeRange
{
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

bool available();

/** The plug-in's processBlock ranges; call before any thread arms the probe. */
void setOwnCode (const std::vector<CodeRange>& ranges);

/** All the code of the plug-in's binaries (their executable segments); call before any thread arms the probe. */
void setPluginCode (const std::vector<CodeRange>& ranges);

void arm();
void disarm();

/** This thread's counts since the last take, then zero. */
Counts take();
} // namespace probe
