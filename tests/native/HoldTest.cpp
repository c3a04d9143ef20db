#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "zuzov/dsp/Hold.h"

namespace
{
constexpr int mask = 511;
}

TEST (Hold, OneSampleSpikeIsHeldForTheWindowPlusOne)
{
    // 2 ms at 48 kHz: the spike enters at `now` and leaves once it is older than now - 96.
    zuzov::Hold hold;
    hold.allocate (mask + 1);
    double now = 0.0;
    int held = 0;
    for (int i = 0; i < 300; ++i)
    {
        now += 1.0;
        if (hold.push (i == 10 ? 5.0 : 0.0, now, 96, mask) == 5.0)
            ++held;
    }
    EXPECT_EQ (held, 97);
}

TEST (Hold, MatchesTheMaximumOfTheWindow)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> value (0.0, 12.0);
    for (int window : { 1, 5, 96, 510 })
    {
        zuzov::Hold hold;
        hold.allocate (mask + 1);
        std::vector<double> input;
        for (int i = 0; i < 5000; ++i)
        {
            input.push_back (i % 300 < 150 ? value (random) : 12.0 - i % 300 * 0.01); // random, then falling
            const size_t first = (size_t) std::max (0, i - window);
            const double expected = *std::max_element (input.begin() + (long) first, input.end());
            ASSERT_EQ (hold.push (input.back(), i + 1.0, window, mask), expected) << "window " << window << " at " << i;
        }
    }
}

TEST (Hold, ResetForgetsEverything)
{
    zuzov::Hold hold;
    hold.allocate (16);
    hold.push (9.0, 1.0, 8, 15);
    hold.reset();
    EXPECT_EQ (hold.push (1.0, 1.0, 8, 15), 1.0);
}

TEST (Hold, RunOfOneValueLeavesWhatPushingItSampleBySampleLeaves)
{
    // Windows holding: nothing; smaller values; the value itself; a larger value (the run must be pushed one by one).
    struct Case
    {
        std::vector<double> before;
        double value;
        bool taken;
    };
    const Case cases[] = {
        { {}, 0.0, true },
        { { 3.0, 1.0, 2.0 }, 4.0, true },
        { { 4.0, 4.0 }, 4.0, true },
        { { 5.0, 1.0 }, 4.0, false },
    };
    constexpr int window = 8, run = 20, after = 12;
    for (const auto& c : cases)
    {
        zuzov::Hold one, many;
        one.allocate (16);
        many.allocate (16);
        double now = 0.0;
        for (double v : c.before)
        {
            now += 1.0;
            one.push (v, now, window, 15);
            many.push (v, now, window, 15);
        }
        for (int i = 1; i <= run; ++i)
            many.push (c.value, now + i, window, 15);
        EXPECT_EQ (one.pushRun (c.value, now + run, 15), c.taken);
        if (! c.taken)
            for (int i = 1; i <= run; ++i)
                one.push (c.value, now + i, window, 15);

        // The two windows answer alike from here on, through values above, below and at the run's.
        now += run;
        for (int i = 1; i <= after; ++i)
        {
            const double v = (i * 7) % 5 + 2.0;
            EXPECT_EQ (one.push (v, now + i, window, 15), many.push (v, now + i, window, 15)) << "after " << i;
        }
    }
}
