/*
 * Passes frames from pushing threads to a popping one through a single deque, in order of arrival,
 * with all state under one mutex. An event first prunes the queue and is then appended, so it
 * joins at the back instead of taking the place of what it replaced. eventCount has to match the
 * number of entries that carry an event, so each removal adjusts it. Closing is final: nothing
 * reopens the queue.
 */
#include "FrameQueue.h"

#include <algorithm>

namespace ry
{

namespace
{
bool covers (const juce::StringArray& newer, const juce::StringArray& older)
{
    return std::all_of (older.begin(), older.end(), [&] (const juce::String& k) { return newer.contains (k); });
}
} // namespace

juce::StringArray FrameQueue::keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (auto& p : o->getProperties())
            keys.add (p.name.toString());

    return keys;
}

void FrameQueue::push (std::string frame, std::optional<Event> event)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (closed)
            return;

        if (event)
        {
            // Replacing comes before the limit check, so at 256 events a newer one that replaces
            // another pushes out no unrelated event.
            dropReplaced (*event);
            if (eventCount >= maxEvents)
                dropOldestEvent();
            ++eventCount;
        }

        entries.push_back ({ std::move (frame), std::move (event) });
    }

    ready.notify_one();
}

// The caller must already hold the lock, which is not recursive.
void FrameQueue::dropReplaced (const Event& newer)
{
    const auto before = entries.size();

    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&] (const Entry& e) {
                                       // An event without keys is covered by any newer one with
                                       // its id.
                                       return e.event && e.event->id == newer.id && covers (newer.keys, e.event->keys);
                                   }),
                   entries.end());

    eventCount -= before - entries.size();
}

void FrameQueue::dropOldestEvent()
{
    const auto oldest = std::find_if (entries.begin(), entries.end(),
                                      [] (const Entry& e) { return e.event.has_value(); });
    if (oldest == entries.end())
        return;

    entries.erase (oldest);
    --eventCount;
}

void FrameQueue::dropEvents()
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.erase (std::remove_if (entries.begin(), entries.end(), [] (const Entry& e) { return e.event.has_value(); }),
                   entries.end());
    eventCount = 0;
}

std::optional<std::string> FrameQueue::pop()
{
    std::unique_lock<std::mutex> guard (lock);
    // The condition is tested before waiting too, so a frame pushed earlier is not missed, and a
    // spurious wake-up goes back to waiting.
    ready.wait (guard, [this] { return closed || ! entries.empty(); });

    if (closed)
        return std::nullopt;

    auto entry = std::move (entries.front());
    entries.pop_front();
    if (entry.event)
        --eventCount;

    return std::move (entry.frame);
}

void FrameQueue::close()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        closed = true;
        entries.clear();
        eventCount = 0;
    }

    ready.notify_all();
}

size_t FrameQueue::size() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return entries.size();
}

} // namespace ry
