#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace rytest
{

/** Runs `work` on a thread of its own and waits for it at most `seconds`. Work that has not returned by then ends the
    test run with a message, since nothing can stop it; a hang then fails at once rather than at the runner's timeout.
    The limit is generous: it tells a path that never ends, or whose work grows with the square of its input, from one
    that is merely slow on a loaded machine. */
template <typename Work>
void finishesWithin (double seconds, const char* what, Work&& work)
{
    std::packaged_task<void()> task (std::forward<Work> (work));
    auto finished = task.get_future();
    std::thread worker (std::move (task));
    if (finished.wait_for (std::chrono::duration<double> (seconds)) != std::future_status::ready)
    {
        std::fprintf (stderr, "FAILED: %s was still running after %.0f s\n", what, seconds);
        std::fflush (stderr);
        std::_Exit (1);
    }
    worker.join();
    finished.get();
}

} // namespace rytest
