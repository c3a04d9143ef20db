/*
 * Checks the in-place forward transform against the defining sum, written out term by term, with
 * seeded noise so that each run sees the same input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "zuzov/dsp/Transform.h"

TEST (Transform, MatchesTheDefiningSum)
{
    std::mt19937 random (3);
    std::normal_distribution<double> noise;
    for (int n : { 2, 16, 2048 })
    {
        std::vector<double> x ((size_t) n), re ((size_t) n), im ((size_t) n, 0.0);
        for (auto& v : x)
            v = noise (random);
        // The transform overwrites re, so x keeps the samples for the sum below.
        re = x;
        zuzov::Transform (n).forward (re.data(), im.data());

        // For n = 2 these are 0, 1, 0, 1, 1: repeats, yet all in range.
        for (int k : { 0, 1, n / 2 - 1, n / 2, n - 1 })
        {
            double sr = 0.0, si = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double angle = -2.0 * M_PI * (double) k * i / n;
                sr += x[(size_t) i] * std::cos (angle);
                si += x[(size_t) i] * std::sin (angle);
            }
            EXPECT_NEAR (re[(size_t) k], sr, 1e-9) << n << " bin " << k;
            EXPECT_NEAR (im[(size_t) k], si, 1e-9) << n << " bin " << k;
        }
    }
}
