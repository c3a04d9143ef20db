#pragma once

#include <array>
#include <cmath>
#include <cstring>

#include "zuzov/dsp/Pair.h"

namespace zuzov
{

namespace detail
{
/** 2^(j/32) for j = 0 ... 31. */
inline const std::array<double, 32> exp2Steps = []
{
    std::array<double, 32> steps {};
    for (size_t j = 0; j < steps.size(); ++j)
        steps[j] = std::exp2 ((double) j / 32.0);
    return steps;
}();
} // namespace detail

/** e^x lane by lane, for the gain computer's per-sample gains: one sample's two channels (Pair), or two samples' (Quad).

    x = (32m + j) ln 2 / 32 + r with m and j whole, 0 <= j < 32 and |r| <= ln 2 / 64; then e^x = 2^m 2^(j/32) e^r,
    with 2^(j/32) from a table, e^r by its Taylor series to r^6 (the first term left out is below 4e-18 of the
    result) and 2^m added straight into the exponent bits. The result is within about 1e-15 of std::exp's,
    relatively, for x from -700 to 700; x beyond that is taken as +-700 (e^-700 is 1e-304, nothing the gains come
    near), and a lane that is not a number stays so. Each lane goes through the same operations whatever the width.
    Takes and gives by reference, so a build without AVX needs no AVX calling convention for a Quad. */
template <typename Lanes, typename Bits, typename Unsigned>
inline void expLanes (const Lanes& in, Lanes& out)
{
    constexpr int count = (int) (sizeof (Lanes) / sizeof (double));
    const Lanes none {};

    constexpr double stepsPerLn = 46.16624130844683;     // 32 / ln 2
    constexpr double stepHi = 0.6931471803691238 / 32.0; // ln 2 / 32, split so that k stepHi is exact for |k| < 2^21
    constexpr double stepLo = 1.9082149292705877e-10 / 32.0;
    constexpr double shifter = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to a whole number in the
                                                   // low bits of the mantissa
    Lanes x = in;
    x = x < none - 700.0 ? none - 700.0 : x;
    x = x > none + 700.0 ? none + 700.0 : x;

    const Lanes shifted = x * stepsPerLn + shifter;
    const Lanes k = shifted - shifter;
    const Lanes r = (x - k * stepHi) - k * stepLo;

    const Lanes r2 = r * r;
    const Lanes r4 = r2 * r2;
    const Lanes p = (1.0 + r) + r2 * (1.0 / 2 + r * (1.0 / 6)) + r4 * ((1.0 / 24 + r * (1.0 / 120)) + r2 * (1.0 / 720));

    Bits whole, shifterBits;
    const Lanes shifterLanes = none + shifter;
    std::memcpy (&whole, &shifted, sizeof whole);
    std::memcpy (&shifterBits, &shifterLanes, sizeof shifterBits);
    const Bits steps = whole - shifterBits;
    const Bits j = steps & 31;

    Lanes fraction;
    for (int lane = 0; lane < count; ++lane)
        fraction[lane] = detail::exp2Steps[(size_t) j[lane]];
    Unsigned scaleBits;
    std::memcpy (&scaleBits, &fraction, sizeof scaleBits);
    scaleBits += (Unsigned) (steps >> 5) << 52;
    Lanes scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    out = p * scale;
}

/** e^x in both lanes of a Pair. */
inline Pair exp (Pair x)
{
    using Bits = long long __attribute__ ((vector_size (16)));
    using Unsigned = unsigned long long __attribute__ ((vector_size (16)));
    Pair y;
    expLanes<Pair, Bits, Unsigned> (x, y);
    return y;
}

/** e^x in the four lanes of a Quad. */
inline void exp (const Quad& x, Quad& y)
{
    using Bits = long long __attribute__ ((vector_size (32)));
    using Unsigned = unsigned long long __attribute__ ((vector_size (32)));
    expLanes<Quad, Bits, Unsigned> (x, y);
}

} // namespace zuzov
