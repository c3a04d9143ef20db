#include "BandLevel.h"

#include <algorithm>
#include <cmath>

namespace rendertest
{

namespace
{
constexpr double pi = 3.14159265358979323846;

/** One second-order section, direct form I. */
struct Section
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Section make (bool high, double f, double q, double rate)
    {
        const double w = 2.0 * pi * f / rate, c = std::cos (w), alpha = std::sin (w) / (2.0 * q), a0 = 1.0 + alpha;
        const double b = (high ? 1.0 + c : 1.0 - c) / 2.0 / a0;
        return { b, (high ? -2.0 : 2.0) * b, b, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }

    double run (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};
} // namespace

std::vector<double> bandFiltered (const std::vector<float>& x, double rate, double low, double high)
{
    std::vector<Section> chain;
    for (double q : { 0.5411961, 1.3065630 })
    {
        if (low > 0.0)
            chain.push_back (Section::make (true, low, q, rate));
        chain.push_back (Section::make (false, high, q, rate));
    }

    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = x[i];
        for (auto& s : chain)
            v = s.run (v);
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
    return 10.0 * std::log10 (sum / (double) std::max<size_t> (1, to - from) + 1e-30);
}

} // namespace rendertest
