#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace ry
{

/** Frames waiting for the writer thread, safe to fill from any thread.

    Events are replaceable: a newer event for the same id takes the place of a queued one, so a stalled page costs
    neither memory nor the sender's time. It replaces only queued events whose object keys it has too, so a record
    with more in it (a full state carrying text that the partial ones leave out) is not lost to a partial one behind
    it. Past `maxEvents` queued events the oldest go. Other frames (answers to the page's requests, navigation, quit)
    are kept in order and never dropped. */
class FrameQueue
{
public:
    static constexpr size_t maxEvents = 256;

    struct Event
    {
        juce::String id;
        juce::StringArray keys;
    };

    /** Queues a frame; `event` marks it replaceable. Dropped once closed. */
    void push (std::string frame, std::optional<Event> event = std::nullopt);

    /** Drops every queued event (ahead of a quit, whose delivery matters more). */
    void dropEvents();

    /** Waits for the next frame; nothing once closed. */
    std::optional<std::string> pop();

    /** Wakes the waiting pop and refuses further frames. */
    void close();

    size_t size() const;

    /** The keys of a var's object, empty for anything else. */
    static juce::StringArray keysOf (const juce::var& object);

private:
    struct Entry
    {
        std::string frame;
        std::optional<Event> event;
    };

    void dropReplaced (const Event& newer);
    void dropOldestEvent();

    mutable std::mutex lock;
    std::condition_variable ready;
    std::deque<Entry> entries;
    size_t eventCount = 0;
    bool closed = false;
};

} // namespace ry
