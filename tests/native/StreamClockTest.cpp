#include <gtest/gtest.h>

#include "ry/shell/StreamClock.h"

#include <vector>

namespace
{
/** The times at which the stream ticks over `spanMs` of blanks every `blankMs`, with the timer every 250 ms. */
std::vector<double> ticks (double blankMs, double periodMs, double spanMs)
{
    ry::StreamClock clock;
    std::vector<double> at;
    double nextTimer = 250.0;
    for (double t = 0.0; t <= spanMs; t += blankMs)
    {
        for (; nextTimer <= t; nextTimer += 250.0)
            if (clock.onTimer (nextTimer, 250.0))
                at.push_back (nextTimer);
        if (clock.onVBlank (t, periodMs))
            at.push_back (t);
    }
    return at;
}
} // namespace

TEST (StreamClock, TicksOnTheBlankThatCompletesThePeriod)
{
    struct Case
    {
        double blankMs;
        double periodMs;
        double gapMs; // between ticks
    };
    const Case cases[] {
        { 1000.0 / 60.0, 33.0, 1000.0 / 30.0 }, // every second blank
        { 10.0, 33.0, 30.0 },                   // 100 Hz
        { 1000.0 / 30.0, 33.0, 1000.0 / 30.0 }, // every blank, where the display gives no rate
        { 1000.0 / 144.0, 33.0, 5000.0 / 144.0 },
        { 1000.0 / 60.0, 250.0, 250.0 }, // asleep: a quarter second, to the nearest blank
    };
    for (const auto& c : cases)
    {
        const auto at = ticks (c.blankMs, c.periodMs, 2000.0);
        ASSERT_GT (at.size(), 5u);
        for (size_t i = 1; i < at.size(); ++i)
            EXPECT_NEAR (at[i] - at[i - 1], c.gapMs, c.blankMs * 0.5 + 1e-9) << c.blankMs << " ms blanks, tick " << i;
    }
}

TEST (StreamClock, TheTimerStandsInOnlyWhileNoBlanksCome)
{
    ry::StreamClock clock;
    EXPECT_TRUE (clock.onTimer (250.0, 250.0)); // no window yet: the timer ticks
    EXPECT_TRUE (clock.onTimer (500.0, 250.0));

    EXPECT_FALSE (clock.onVBlank (510.0, 33.0)); // the window shows: blanks take over, a period after the last tick
    EXPECT_TRUE (clock.onVBlank (530.0, 33.0));
    EXPECT_FALSE (clock.onTimer (750.0, 250.0));
    EXPECT_TRUE (clock.ticksOnVBlank (750.0, 250.0));

    EXPECT_TRUE (clock.onTimer (530.0 + 250.0, 250.0)); // blanks stopped 250 ms ago: the timer again
    EXPECT_FALSE (clock.ticksOnVBlank (780.0, 250.0));
}
