#pragma once

#include <cmath>

#include "zuzov/dsp/Biquad.h"

namespace zuzov
{

/** The filters of one frequency and width setting, and the coefficient row the de-esser slides between designs.

    The row holds six second-order filters (b0, b1, b2, a1, a2 each) and the side-chain's normalising factor, so that
    interpolating two rows element by element slides every filter and the normaliser together. */
namespace design
{
constexpr int kH1 = 0, kH2 = 5, kLp = 10, kLo = 15, kHi = 20, kBp = 25, kNorm = 30;
constexpr int rowSize = 31;
constexpr double butterworthQ = 0.7071067811865476; // 1/sqrt(2)

/** Side-chain: a fourth-order Butterworth high-pass (h1, h2) at the band's lower edge and a second-order low-pass
    (lp) at its upper edge; norm makes a sine in the middle of the band pass at exactly 0 dB. */
struct Detector
{
    Biquad::Coefficients h1 = Biquad::identity, h2 = Biquad::identity, lp = Biquad::identity;
    double norm = 1.0;
};

/** Sound shaping: the crossover low- and high-pass at the band's lower edge (each run twice in series, a
    fourth-order Linkwitz-Riley pair) and a band-pass of peak gain 1 at the frequency for the bell. */
struct Shaping
{
    Biquad::Coefficients lo = Biquad::identity, hi = Biquad::identity, bp = Biquad::identity;
};

/** Lower edge f 2^(-w/2) and upper edge min(20000, f 2^(w/2)) of the band at frequency f, width w octaves. */
inline double lowerEdge (double f, double w)
{
    return f * std::pow (2.0, -w / 2.0);
}
inline double upperEdge (double f, double w)
{
    return std::min (20000.0, f * std::pow (2.0, w / 2.0));
}

inline Detector detector (double f, double w, double fs)
{
    const double lower = lowerEdge (f, w);
    Detector d;
    d.h1 = Biquad::design (Biquad::Type::highPass, lower, 0.5411961, fs);
    d.h2 = Biquad::design (Biquad::Type::highPass, lower, 1.3065630, fs);
    d.lp = Biquad::design (Biquad::Type::lowPass, upperEdge (f, w), butterworthQ, fs);
    const double fm = std::min (f, 0.45 * fs);
    const double gain = Biquad::magnitude (d.h1.data(), fm, fs) * Biquad::magnitude (d.h2.data(), fm, fs)
                        * Biquad::magnitude (d.lp.data(), fm, fs);
    d.norm = 1.0 / std::max (1e-6, gain);
    return d;
}

inline Shaping shaping (double f, double w, double fs)
{
    const double lower = lowerEdge (f, w);
    const double k = std::pow (2.0, w);
    Shaping s;
    s.lo = Biquad::design (Biquad::Type::lowPass, lower, butterworthQ, fs);
    s.hi = Biquad::design (Biquad::Type::highPass, lower, butterworthQ, fs);
    s.bp = Biquad::design (Biquad::Type::bandPass, f, std::sqrt (k) / (k - 1.0), fs);
    return s;
}

/** detector and shaping at once, as the de-esser redesigns while frequency or width glide: the same numbers, with
    each band edge, angle and phase worked out once where the two would work them out up to four times. */
inline void both (double f, double w, double fs, Detector& d, Shaping& s)
{
    const double lower = lowerEdge (f, w);
    const auto atLower = Biquad::angle (lower, fs);
    d.h1 = Biquad::design (Biquad::Type::highPass, atLower, 0.5411961);
    d.h2 = Biquad::design (Biquad::Type::highPass, atLower, 1.3065630);
    d.lp = Biquad::design (Biquad::Type::lowPass, Biquad::angle (upperEdge (f, w), fs), butterworthQ);
    const auto atMiddle = Biquad::phase (std::min (f, 0.45 * fs), fs);
    const double gain = Biquad::magnitude (d.h1.data(), atMiddle) * Biquad::magnitude (d.h2.data(), atMiddle)
                        * Biquad::magnitude (d.lp.data(), atMiddle);
    d.norm = 1.0 / std::max (1e-6, gain);

    const double k = std::pow (2.0, w);
    s.lo = Biquad::design (Biquad::Type::lowPass, atLower, butterworthQ);
    s.hi = Biquad::design (Biquad::Type::highPass, atLower, butterworthQ);
    s.bp = Biquad::design (Biquad::Type::bandPass, Biquad::angle (f, fs), std::sqrt (k) / (k - 1.0));
}

inline void writeRow (const Detector& d, const Shaping& s, double* row)
{
    const Biquad::Coefficients* filters[] = { &d.h1, &d.h2, &d.lp, &s.lo, &s.hi, &s.bp };
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 5; ++i)
            row[f * 5 + i] = (*filters[f])[(size_t) i];
    row[kNorm] = d.norm;
}
} // namespace design

} // namespace zuzov
