/*
 * Renders jobs on several threads that draw job indices from a shared counter, each index having
 * its own slot. A worker shows its progress through the slot's atomics, stores the outcome under
 * the lock and wakes the batch thread waiting in outcome.
 */
#include "Workers.h"

#include <chrono>

namespace zuzov::render
{

// Jobs, settings and the cancel flag are kept by reference and must outlive this object. The slots
// get their final size before a thread starts, so references to them stay valid.
Workers::Workers (const std::vector<Job>& j, const RenderSettings& s, int count, const std::atomic<bool>& c)
    : jobs (j), settings (s), cancel (c), slots (j.size())
{
    for (int i = 0; i < count; ++i)
        threads.emplace_back ([this] { work(); });
}

Workers::~Workers()
{
    // Joining does not cancel: unless the flag is set, this waits until the remaining jobs are
    // rendered.
    for (auto& t : threads)
        t.join();
}

// Worker thread: takes the next job until none are left or the batch is interrupted.
void Workers::work()
{
    juce::AudioFormatManager formats; // a reader's format objects are not shared between threads
    formats.registerBasicFormats();
    while (! cancel.load())
    {
        const size_t index = next.fetch_add (1);
        if (index >= jobs.size())
            break;
        auto& slot = slots[index];
        slot.stage.store (running);
        auto result = renderFile (
            jobs[index], settings, formats, [&slot] (double f) { slot.fraction.store (f); }, cancel);
        {
            // Outcome and stage change under the lock the waiter uses, so it cannot miss the
            // wake-up or see done before the result.
            const std::scoped_lock held (lock);
            slot.outcome = std::move (result);
            slot.stage.store (done);
        }
        changed.notify_all();
    }
    {
        const std::scoped_lock held (lock);
        ++stopped;
    }
    changed.notify_all();
}

std::optional<RenderOutcome> Workers::outcome (size_t index, int waitMs)
{
    std::unique_lock held (lock);
    auto& slot = slots[index];
    changed.wait_for (held, std::chrono::milliseconds (waitMs),
                      [&] { return slot.stage.load() == done || stopped == (int) threads.size(); });
    if (slot.stage.load() != done)
        return std::nullopt;
    // The outcome is moved out, so fetch it once per job.
    return std::move (slot.outcome);
}

bool Workers::abandoned (size_t index)
{
    const std::scoped_lock held (lock);
    return stopped == (int) threads.size() && slots[index].stage.load() != done;
}

std::pair<juce::String, double> Workers::progress()
{
    if (threads.size() == 1 || jobs.size() == 1)
    {
        for (size_t i = 0; i < jobs.size(); ++i)
            if (slots[i].stage.load() == running)
                return { jobs[i].inputName, slots[i].fraction.load() };
        return { {}, 0.0 };
    }

    int finished = 0;
    double sum = 0.0;
    juce::StringArray under;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const int stage = slots[i].stage.load();
        finished += stage == done ? 1 : 0;
        // With four jobs, one done, one at 0.5 and two waiting, the result is 1.5 / 4 = 0.375;
        // jobs weigh the same whatever their length.
        sum += stage == done ? 1.0 : stage == running ? slots[i].fraction.load() : 0.0;
        if (stage == running)
            under.add (jobs[i].input.getFileName());
    }
    // The count goes last: a long line loses its start, never the count.
    const auto label = under.joinIntoString (", ") + " (" + juce::String (finished) + "/"
                       + juce::String ((int) jobs.size()) + " done)";
    return { label, sum / (double) jobs.size() };
}

} // namespace zuzov::render
