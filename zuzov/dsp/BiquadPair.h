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
};

} // namespace zuzov
