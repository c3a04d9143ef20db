#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace zuzov
{

/** One second-order filter: its design and its signal memory.

    Coefficients are five numbers b0, b1, b2, a1, a2, already divided by a0. The running form is direct form I,
    because the de-esser slides coefficients sample by sample from one design to the next under a running signal,
    which a transposed form does not tolerate without clicks. The memory therefore holds the last two inputs and
    outputs, and the coefficients are read through a pointer so that a row of interpolated coefficients can be used. */
struct Biquad
{
    enum class Type { lowPass, highPass, bandPass };

    using Coefficients = std::array<double, 5>;

    static constexpr Coefficients identity { 1.0, 0.0, 0.0, 0.0, 0.0 };
    static constexpr double twoPi = 6.283185307179586;

    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    /** The cosine and sine of a design frequency's angle (the frequency held to 5 Hz ... 0.45 fs): filters designed
        at one frequency share them, so a redesign works each out once. */
    struct Angle
    {
        double cos, sin;
    };

    static Angle angle (double f, double fs)
    {
        const double fc = std::min (std::max (f, 5.0), 0.45 * fs);
        const double omega = twoPi * fc / fs;
        return { std::cos (omega), std::sin (omega) };
    }

    /** The design for a type at frequency f (held to 5 Hz ... 0.45 fs) with quality q (at least 0.05). A band-pass
        has a peak gain of 1. */
    static Coefficients design (Type type, double f, double q, double fs) { return design (type, angle (f, fs), q); }

    /** The same at a frequency's angle. */
    static Coefficients design (Type type, const Angle& at, double q)
    {
        const double c = at.cos;
        const double alpha = at.sin / (2.0 * std::max (q, 0.05));
        const double a0 = 1.0 + alpha;

        Coefficients k {};
        switch (type)
        {
            case Type::lowPass: k = { (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 0.0, 0.0 }; break;
            case Type::highPass: k = { (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 0.0, 0.0 }; break;
            case Type::bandPass: k = { alpha, 0.0, -alpha, 0.0, 0.0 }; break;
        }
        k[3] = -2.0 * c;
        k[4] = 1.0 - alpha;
        for (auto& v : k)
            v /= a0;
        return k;
    }

    /** e^-jw and e^-2jw at a frequency, as cosines and sines: the magnitudes of several filters at one frequency
        share them. */
    struct Phase
    {
        double c1, s1, c2, s2;
    };

    static Phase phase (double f, double fs)
    {
        const double omega = twoPi * f / fs;
        return { std::cos (omega), std::sin (omega), std::cos (2.0 * omega), std::sin (2.0 * omega) };
    }

    /** |H(e^jw)| of the coefficients c at frequency f. */
    static double magnitude (const double* c, double f, double fs) { return magnitude (c, phase (f, fs)); }

    /** The same at a frequency's phase. */
    static double magnitude (const double* c, const Phase& at)
    {
        const double c1 = at.c1, s1 = at.s1, c2 = at.c2, s2 = at.s2;
        const double nr = c[0] + c[1] * c1 + c[2] * c2, ni = -c[1] * s1 - c[2] * s2;
        const double dr = 1.0 + c[3] * c1 + c[4] * c2, di = -c[3] * s1 - c[4] * s2;
        return std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
    }

    void reset() { x1 = x2 = y1 = y2 = 0.0; }

    /** Runs one sample through the coefficients c[0..4]. */
    double process (const double* c, double x) { return step (c, x, x1, x2, y1, y2); }

    /** One direct form I step on any sample type (a sample, or both channels' side by side): the output of x through
        the coefficients c[0..4], with the memories x1, x2, y1, y2 moved on. */
    template <typename Sample>
    static Sample step (const Sample* c, Sample x, Sample& x1, Sample& x2, Sample& y1, Sample& y2)
    {
        const Sample y = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    /** Sets memory values that are not finite, or too small to matter, to 0 (no denormals, no lasting blow-up). */
    void flush()
    {
        for (double* v : { &x1, &x2, &y1, &y2 })
            if (! (std::abs (*v) >= 1e-20 && std::isfinite (*v)))
                *v = 0.0;
    }
};

} // namespace zuzov
