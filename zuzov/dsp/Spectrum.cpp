#include "zuzov/dsp/Spectrum.h"

#include <algorithm>
#include <cmath>

namespace zuzov
{

Spectrum::Length::Length (int n) : transform (n), win ((size_t) n)
{
    for (int i = 0; i < n; ++i)
        win[(size_t) i] = 0.5 - 0.5 * std::cos (6.283185307179586 * i / n);
}

Spectrum::Spectrum()
    : ring ((size_t) longLength),
      re ((size_t) longLength, 0.0),
      im ((size_t) longLength, 0.0),
      cum ((size_t) (longLength / 2 + 2), 0.0)
{
}

void Spectrum::setup (double sampleRate)
{
    mask = lengthFor (sampleRate) - 1;
    rpos = 0;
    for (auto& s : ring)
        s.store (0.0f, std::memory_order_relaxed);
    rate.store (sampleRate, std::memory_order_release);
}

int Spectrum::size() const
{
    const double fs = rate.load (std::memory_order_acquire);
    return fs > 0.0 ? lengthFor (fs) : 0;
}

double Spectrum::edgeAt (int j, int n, double sampleRate)
{
    // Edges below half a bin would read a band from before bin 0; above N/2 from beyond Nyquist.
    const double bins = 20.0 * std::pow (1000.0, j / 64.0) * n / sampleRate + 0.5;
    return std::min ((double) (n / 2), std::max (0.5, bins));
}

double Spectrum::edgeBins (int j) const
{
    const double fs = rate.load (std::memory_order_acquire);
    return fs > 0.0 ? edgeAt (j, lengthFor (fs), fs) : 0.0;
}

Spectrum::Bands Spectrum::analyse (int p)
{
    Bands bands {};
    const double fs = rate.load (std::memory_order_acquire);
    if (! (fs > 0.0))
        return bands;

    // One reading of the rate fixes the length, tables and edges of this analysis, whatever a re-set-up does beside it.
    const int N = lengthFor (fs);
    const auto& tables = N == longLength ? longTables : shortTables;
    const int wrap = N - 1;
    for (int i = 0; i < N; ++i)
    {
        re[(size_t) i] = ring[(size_t) ((p + i) & wrap)].load (std::memory_order_relaxed) * tables.win[(size_t) i];
        im[(size_t) i] = 0.0;
    }

    tables.transform.forward (re.data(), im.data());

    // The Hann window's coherent gain (1/2) and bandwidth (1.5 bins): a sine's bins then add up to its peak power.
    const double k = 16.0 / ((double) N * N * 1.5);
    const int half = N / 2;
    cum[0] = cum[1] = 0.0;
    for (int b = 1; b < half; ++b)
        cum[(size_t) b + 1] = cum[(size_t) b] + (re[(size_t) b] * re[(size_t) b] + im[(size_t) b] * im[(size_t) b]) * k;
    cum[(size_t) half + 1] = cum[(size_t) half];

    auto at = [this, N, fs] (int j)
    {
        const double x = edgeAt (j, N, fs);
        const int i0 = (int) std::floor (x);
        return cum[(size_t) i0] + (x - i0) * (cum[(size_t) i0 + 1] - cum[(size_t) i0]);
    };

    double below = at (0);
    for (int j = 1; j <= bandCount; ++j)
    {
        const double above = at (j);
        const double power = above - below;
        bands[(size_t) j - 1] = power >= 0.0 ? (float) power : 0.0f;
        below = above;
    }
    return bands;
}

} // namespace zuzov
