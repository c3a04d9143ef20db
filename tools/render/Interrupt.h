#pragma once

#include <atomic>

namespace zuzov::render
{

/** Set by Ctrl-C (SIGINT) or SIGTERM once watchInterrupts() has run, so a render can stop between blocks and remove its
    temporary file instead of dying half-written. */
const std::atomic<bool>& interrupted();

/** Installs the signal handlers. */
void watchInterrupts();

} // namespace zuzov::render
