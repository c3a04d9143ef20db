/*
 * Turns SIGINT and SIGTERM into one lock-free flag that the handler sets, nothing here clears, and
 * callers read through a const reference.
 */
#include "Interrupt.h"

#include <csignal>

namespace zuzov::render
{

namespace
{
std::atomic<bool> flag { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void onSignal (int)
{
    flag.store (true);
}
} // namespace

const std::atomic<bool>& interrupted()
{
    return flag;
}

void watchInterrupts()
{
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
}

} // namespace zuzov::render
