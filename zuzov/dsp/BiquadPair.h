#pragma once

#include "zuzov/dsp/Biquad.h"
#include "zuzov/dsp/Pair.h"

namespace zuzov
{

/** The same second-order filter running on the left and right channel at once: two Biquad memories side by side,
    coefficients given as pairs holding each coefficient twice. Lane for lane it computes what Biquad::process does. */
struct BiquadPair
{
    Pair x1 {}, x2 {}, y1 {}, y2 {};

    static BiquadPair join (const Biquad& left, const Biquad& right)
    {
        BiquadPair f;
        f.x1 = Pair { left.x1, right.x1 };
        f.x2 = Pair { left.x2, right.x2 };
        f.y1 = Pair { left.y1, right.y1 };
        f.y2 = Pair { left.y2, right.y2 };
        return f;
    }

    void split (Biquad& left, Biquad& right) const
    {
        left = { x1[0], x2[0], y1[0], y2[0] };
        right = { x1[1], x2[1], y1[1], y2[1] };
    }

    Pair process (const Pair* c, Pair x) { return Biquad::step (c, x, x1, x2, y1, y2); }

    /** The same step through coefficients held once each, c[0..4], as plain numbers: each is read into both lanes
        where it is used, so a row of them need not be widened first. */
    Pair process (const double* c, Pair x)
    {
        const Pair y = both (c[0]) * x + both (c[1]) * x1 + both (c[2]) * x2 - both (c[3]) * y1 - both (c[4]) * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace zuzov
