#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "zuzov/dsp/Hold.h"
#include "zuzov/dsp/HoldPair.h"

namespace
{
constexpr int length = 512;

/** A demand-like sequence: noise, then falling and rising ramps, then long runs of one value. */
double demandAt (int i, std::mt19937& random)
{
    std::uniform_real_distribution<double> value (0.0, 12.0);
    switch (i / 300 % 3)
    {
        case 0: return value (random);
        case 1: return i % 300 < 150 ? 12.0 - i % 300 * 0.05 : i % 300 * 0.05;
        default: return i % 97 < 60 ? 0.0 : 3.5;
    }
}
} // namespace

TEST (HoldPair, AnswersAsTheQueueDoesInBothLanes)
{
    // Each lane against a queue of its own, across restarts at the same window and windows from 1 to the largest.
    for (int window : { 1, 2, 5, 96, 97, length - 2 })
    {
        std::mt19937 random ((unsigned) window);
        zuzov::Hold left, right;
        left.allocate (length);
        right.allocate (length);
        zuzov::HoldPair both;
        both.allocate (length);
        both.restart (window);

        double now = 0.0;
        for (int i = 0; i < 6000; ++i)
        {
            if (i == 2500 || i == 2501 || i == 4000)
            {
                left.reset();
                right.reset();
                both.reset();
            }
            now += 1.0;
            const double l = demandAt (i, random), r = i % 500 < 250 ? demandAt (i + 150, random) : l;
            const zuzov::Pair held = both.push (zuzov::Pair { l, r });
            ASSERT_EQ (held[0], left.push (l, now, window, length - 1)) << "window " << window << " at " << i;
            ASSERT_EQ (held[1], right.push (r, now, window, length - 1)) << "window " << window << " at " << i;
        }
    }
}

TEST (HoldPair, RestartForgetsAndTakesTheNewWindow)
{
    zuzov::HoldPair hold;
    hold.allocate (length);
    hold.restart (8);
    hold.push (zuzov::both (9.0));
    EXPECT_EQ (hold.push (zuzov::both (1.0))[0], 9.0);

    hold.restart (3);
    EXPECT_EQ (hold.window(), 3);
    const double expected[] = { 1.0, 1.0, 1.0, 1.0, 0.5 }; // 1 leaves after the window of 3 more samples
    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_EQ (hold.push (zuzov::both (i == 0 ? 1.0 : 0.5))[1], expected[i]) << "at " << i;
}
