#include "Interrupt.h"

#include <csignal>

namespace zuzov::render
{

namespace
{
std::atomic<bool> flag { false };
std::atomic<int> signalNumber { 0 };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free number");

// Runs on whichever thread the kernel interrupts: it may only store to lock-free atomics.
void onSignal (int number)
{
    signalNumber.store (number);
    flag.store (true);
}
} // namespace

const std::atomic<bool>& interrupted()
{
    return flag;
}

int interruptedStatus()
{
    return 128 + (signalNumber.load() == 0 ? SIGINT : signalNumber.load());
}

void watchInterrupts()
{
    std::signal (SIGINT, onSignal);
    std::signal (SIGTERM, onSignal);
}

} // namespace zuzov::render
