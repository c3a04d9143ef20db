/*
 * Checks which queued frames give way to newer ones, how many events are held and what closing
 * does. Most tests push frames, some with an event that makes them replaceable, then empty the
 * queue through drain and compare what is left and in what order. Only the closing test uses a
 * second thread.
 */
#include <ry/webview/FrameQueue.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{

using Event = ry::FrameQueue::Event;

// The keys are split at spaces, so an empty string gives an event with no keys.
Event event (const char* id, const char* keys)
{
    return { id, juce::StringArray::fromTokens (keys, " ", "") };
}

std::vector<std::string> drain (ry::FrameQueue& q)
{
    std::vector<std::string> out;
    // Checking the size first means pop has a frame to return, so its result can be dereferenced.
    while (q.size() > 0)
        out.push_back (*q.pop());
    return out;
}

// A push with no event stands for an answer or a navigation, which stays queued whatever follows.
struct Push
{
    const char* frame;
    std::optional<Event> event;
};

struct Case
{
    const char* what;
    std::vector<Push> pushes;
    std::vector<std::string> sent;
};

TEST (FrameQueue, ReplacesOnlyWhatTheNewerEventCovers)
{
    const std::vector<Case> cases {
        { "a newer record replaces a queued one of the same id and keys",
          { { "s1", event ("ryState", "p x") }, { "s2", event ("ryState", "p x") } },
          { "s2" } },
        { "other ids are kept, in order",
          { { "s1", event ("ryState", "p") }, { "o1", event ("other", "p") }, { "s2", event ("ryState", "p") } },
          { "o1", "s2" } },
        { "a partial record does not replace a full one that has more keys",
          { { "full", event ("ryState", "p x ui") },
            { "part1", event ("ryState", "p x") },
            { "part2", event ("ryState", "p x") } },
          { "full", "part2" } },
        { "a full record replaces both",
          { { "full1", event ("ryState", "p x ui") },
            { "part", event ("ryState", "p x") },
            { "full2", event ("ryState", "p x ui") } },
          { "full2" } },
        { "non-object payloads (no keys) replace each other",
          { { "a", event ("n", "") }, { "b", event ("n", "") } },
          { "b" } },
        { "answers and navigation are never replaced",
          { { "answer1", std::nullopt },
            { "answer2", std::nullopt },
            { "e1", event ("e", "k") },
            { "go", std::nullopt },
            { "e2", event ("e", "k") } },
          { "answer1", "answer2", "go", "e2" } },
    };

    for (const auto& c : cases)
    {
        ry::FrameQueue q;
        for (const auto& p : c.pushes)
            q.push (p.frame, p.event);

        EXPECT_EQ (drain (q), c.sent) << c.what;
    }
}

TEST (FrameQueue, HoldsAtMostMaxEventsDroppingTheOldest)
{
    ry::FrameQueue q;
    q.push ("answer");

    // Every event has a key of its own, so none covers another and only the limit can remove any.
    // Ten too many are pushed, so e0 to e9 go and e10 is the oldest left. The answer does not
    // count towards the limit, hence maxEvents + 1 frames.
    for (size_t i = 0; i < ry::FrameQueue::maxEvents + 10; ++i)
        q.push ("e" + std::to_string (i), event ("id", ("k" + std::to_string (i)).c_str()));

    const auto sent = drain (q);
    ASSERT_EQ (sent.size(), ry::FrameQueue::maxEvents + 1);
    EXPECT_EQ (sent.front(), "answer");
    EXPECT_EQ (sent[1], "e10");
}

TEST (FrameQueue, DropEventsKeepsTheRestAndCloseWakesTheWriter)
{
    ry::FrameQueue q;
    q.push ("e", event ("id", "k"));
    q.push ("answer");
    q.dropEvents();
    q.push ("quit");
    EXPECT_EQ (drain (q), (std::vector<std::string> { "answer", "quit" }));

    // The starting value shows that the empty result came from pop. The close may come before or
    // after the writer reaches pop, and both orders must end the same way.
    std::optional<std::string> popped = std::string ("unset");
    std::thread writer ([&] { popped = q.pop(); });
    q.close();
    writer.join();
    EXPECT_FALSE (popped.has_value());

    q.push ("after close");
    EXPECT_EQ (q.size(), 0u);
}

TEST (FrameQueue, KeysOfAnObjectAndOfOtherValues)
{
    // The var made from this pointer shares ownership by reference count and frees the object when
    // it goes, so o must not be used after the first check.
    auto* o = new juce::DynamicObject();
    o->setProperty ("p", 1);
    o->setProperty ("ui", "text");

    EXPECT_EQ (ry::FrameQueue::keysOf (juce::var (o)), juce::StringArray ({ "p", "ui" }));
    EXPECT_TRUE (ry::FrameQueue::keysOf (juce::var (3)).isEmpty());
    EXPECT_TRUE (ry::FrameQueue::keysOf (juce::var (juce::Array<juce::var> { 1 })).isEmpty());
}

} // namespace
