/*
 * Holds the vector exp to its limits: within 2e-15 relative of std::exp, arguments held to -700 to
 * 700, and a NaN lane that stays NaN. The four-lane form is then compared with the two-lane one
 * bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "zuzov/dsp/PairExp.h"

namespace
{
double relativeError (double got, double want)
{
    // want must be above zero, which an exponential is over the whole tested span.
    return std::abs (got - want) / want;
}
} // namespace

TEST (PairExp, AgreesWithTheLibraryInBothLanes)
{
    // Every table step and both signs of the remainder, the gains' own span (0 to -24 dB in nepers) and the extremes.
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> anywhere (-700.0, 700.0), gains (-2.8, 0.0);
    for (int i = 0; i < 200000; ++i)
    {
        const double a = i % 2 == 0 ? anywhere (random) : gains (random);
        // The other lane gets the opposite sign and another size, at most 259, so a result leaking
        // between lanes would show.
        const double b = -a * 0.37;
        const zuzov::Pair e = zuzov::exp (zuzov::Pair { a, b });
        // ASSERT stops at the first miss instead of printing up to 200000 of them. A NaN result
        // fails too, as no comparison with it is true.
        ASSERT_LT (relativeError (e[0], std::exp (a)), 2e-15) << a;
        ASSERT_LT (relativeError (e[1], std::exp (b)), 2e-15) << b;
    }

    for (double x : { 0.0, -0.0, 1.0, -1.0, 1e-300, -1e-12, 700.0, -700.0 })
        EXPECT_LT (relativeError (zuzov::exp (zuzov::both (x))[0], std::exp (x)), 2e-15) << x;
    // Exactly 1 is asked for, where the 2e-15 bound would still admit neighbouring values.
    EXPECT_EQ (zuzov::exp (zuzov::both (0.0))[1], 1.0);
}

TEST (PairExp, HoldsBeyondItsSpanAndKeepsNotANumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const zuzov::Pair e = zuzov::exp (zuzov::Pair { -1e9, nan });
    EXPECT_LT (relativeError (e[0], std::exp (-700.0)), 2e-15);
    EXPECT_TRUE (std::isnan (e[1]));

    // std::exp itself would give infinity and 0 here; the held arguments give finite, non-zero
    // results.
    const zuzov::Pair f = zuzov::exp (zuzov::Pair { inf, -inf });
    EXPECT_LT (relativeError (f[0], std::exp (700.0)), 2e-15);
    EXPECT_LT (relativeError (f[1], std::exp (-700.0)), 2e-15);
}

TEST (PairExp, FourLanesGiveWhatTwoGiveBitForBit)
{
    // The gains run two samples at a time: each lane must be the Pair's own result, whatever its neighbours.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double cases[][4] = {
        { 0.0, -0.0, -1e-5, -2.76 },
        { -0.1151292546, -0.92103, 700.0, -700.0 },
        { 1e9, -1e9, nan, 3.5 },
        { -1e-300, 1e-12, -0.693147180559945, 0.34657359027997264 },
    };
    for (const auto& c : cases)
    {
        zuzov::Quad four;
        zuzov::exp (zuzov::Quad { c[0], c[1], c[2], c[3] }, four);
        const zuzov::Pair low = zuzov::exp (zuzov::Pair { c[0], c[1] }), high = zuzov::exp (zuzov::Pair { c[2], c[3] });
        const double two[] = { low[0], low[1], high[0], high[1] };
        double got[4];
        // Bytes are compared because == would fail on two equal NaNs and would take 0.0 and -0.0
        // for the same.
        std::memcpy (got, &four, sizeof got);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE (std::memcmp (&got[k], &two[k], sizeof (double)) == 0)
                << c[k] << ": " << got[k] << " " << two[k];
    }
}
