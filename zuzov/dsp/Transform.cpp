/*
 * Computes a discrete Fourier transform in place: the constructor tabulates bit-reversed indices
 * and half a turn of cosines and sines, then forward reorders the input and merges ever longer
 * sub-transforms.
 */
#include "zuzov/dsp/Transform.h"

#include <cmath>
#include <utility>

namespace zuzov
{

Transform::Transform (int length)
    : n (length), bitReversed ((size_t) length), cosines ((size_t) (length / 2)), sines ((size_t) (length / 2))
{
    int bits = 0;
    // Rounds up, so a power of two is required: 2048 gives 11 bits.
    while ((1 << bits) < n)
        ++bits;

    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        bitReversed[(size_t) i] = r;
    }

    for (int j = 0; j < n / 2; ++j)
    {
        const double angle = 6.283185307179586 * j / n;
        cosines[(size_t) j] = std::cos (angle);
        sines[(size_t) j] = std::sin (angle);
    }
}

void Transform::forward (double* re, double* im) const
{
    for (int i = 0; i < n; ++i)
    {
        const int r = bitReversed[(size_t) i];
        // Reversal is its own inverse; without this test the second visit would undo each swap.
        if (i < r)
        {
            std::swap (re[i], re[r]);
            std::swap (im[i], im[r]);
        }
    }

    for (int len = 2; len <= n; len *= 2)
    {
        const int half = len / 2;
        // One table serves every stage: n = 8, len = 4 reads entries 0 and 2.
        const int step = n / len;
        for (int s = 0; s < n; s += len)
        {
            for (int j = 0; j < half; ++j)
            {
                const double c = cosines[(size_t) (j * step)], sn = sines[(size_t) (j * step)];
                const int a = s + j, b = s + j + half;
                const double tr = c * re[b] + sn * im[b];
                const double ti = c * im[b] - sn * re[b];
                // Entry b goes first because it needs the old entry a.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

} // namespace zuzov
