#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "FileRenderer.h"

namespace zuzov::render
{

/** Renders a batch's jobs on a few threads at once, each job wholly on one thread with a processor and readers of
    its own, and hands the outcomes back in the jobs' order, each with its written output still to be committed.
    Every thread stops taking jobs once `cancel` is set; a job under way then ends as interrupted, with its output
    cleaned up by its own thread.

    Threads: the constructor starts the workers; every other call is the batch thread's, which alone prints. */
class Workers
{
public:
    Workers (const std::vector<Job>& jobs, const RenderSettings& settings, int threads,
             const std::atomic<bool>& cancel);
    ~Workers(); // waits for every worker

    /** Job `index`'s outcome once it is done, waiting up to `waitMs` for it; nothing if it is still to come. */
    std::optional<RenderOutcome> outcome (size_t index, int waitMs);

    /** True when job `index` will never run: the batch was interrupted before a worker took it. */
    bool abandoned (size_t index);

    /** What to show on a progress line: the file under way (with one thread) or how many are done and which run,
        and the fraction of the batch (of the one file, with one thread) done. */
    std::pair<juce::String, double> progress();

private:
    enum Stage { waiting, running, done };

    struct Slot
    {
        std::atomic<int> stage { waiting };
        std::atomic<double> fraction { 0.0 };
        RenderOutcome outcome; // under `lock`, written once when the stage turns to done
    };

    void work();

    const std::vector<Job>& jobs;
    const RenderSettings& settings;
    const std::atomic<bool>& cancel;
    std::vector<Slot> slots;
    std::atomic<size_t> next { 0 };
    std::mutex lock;
    std::condition_variable changed;
    int stopped = 0; // workers that have finished, under `lock`
    std::vector<std::thread> threads;
};

} // namespace zuzov::render
