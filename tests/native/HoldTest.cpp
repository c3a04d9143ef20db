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
