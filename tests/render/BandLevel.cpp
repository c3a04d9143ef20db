/*
 * Measures how much power a signal has in a frequency band over a stretch of time. bandFiltered
 * runs the whole signal through cascaded biquads, and levelDb then averages the squares of any
 * window of that result, so one filtering serves many windows.
 */
#include "BandLevel.h"

#include <algorithm>
#include <cmath>

#include "zuzov/dsp/Biquad.h"

namespace rendertest
{

std::vector<double> bandFiltered (const std::vector<float>& x, double rate, double low, double high)
{
    using zuzov::Biquad;
    std::vector<Biquad::Coefficients> chain;
    // These are the Q values of the two second-order sections that make up a fourth-order
    // Butterworth filter.
    for (double q : { 0.5411961, 1.3065630 })
    {
        if (low > 0.0)
            chain.push_back (Biquad::design (Biquad::Type::highPass, low, q, rate));
        chain.push_back (Biquad::design (Biquad::Type::lowPass, high, q, rate));
    }

    // Each section needs its own running state, which starts at zero.
    std::vector<Biquad> memory (chain.size());
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = x[i];
        for (size_t k = 0; k < chain.size(); ++k)
            v = memory[k].process (chain[k].data(), v);
        y[i] = v;
    }
    return y;
}

double levelDb (const std::vector<double>& y, double rate, double fromSeconds, double toSeconds)
{
    const auto from = std::min (y.size(), (size_t) (fromSeconds * rate));
    const auto to = std::min (y.size(), (size_t) (toSeconds * rate));
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += y[i] * y[i];
    // Silence or an empty window gives -300 dB instead of the logarithm of zero.
    return 10.0 * std::log10 (sum / (double) std::max<size_t> (1, to - from) + 1e-30);
}

} // namespace rendertest
