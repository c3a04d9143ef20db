#pragma once

#include <atomic>

namespace zuzov::render
{

/** Set by Ctrl-C (SIGINT) or SIGTERM once watchInterrupts() has run, so a render can stop between blocks and remove its
    temporary file instead of dying half-written. */
const std::atomic<bool>& interrupted();

/** The exit status that tells which signal stopped the batch, as a shell reports a process the signal ended:
    130 for SIGINT, 143 for SIGTERM (what a scheduler sends when it cancels a task or its time is up). */
int interruptedStatus();

/** Installs the signal handlers. */
void watchInterrupts();

} // namespace zuzov::render
