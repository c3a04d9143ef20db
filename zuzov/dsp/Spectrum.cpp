#include "zuzov/dsp/Spectrum.h"

#include <algorithm>
#include <cmath>

namespace zuzov
{

void Spectrum::setup (double sampleRate)
{
    // A report may be reading the buffers while a host prepares again: keep them when the length stays.
    if (lengthFor (sampleRate) != N)
    {
        N = lengthFor (sampleRate);
        ring = std::vector<std::atomic<float>> ((size_t) N);
        transform = std::make_unique<Transform> (N);
        re.assign ((size_t) N, 0.0);
        im.assign ((size_t) N, 0.0);
        win.assign ((size_t) N, 0.0);
        cum.assign ((size_t) (N / 2 + 2), 0.0);
    }

    rpos = 0;
    for (auto& s : ring)
        s.store (0.0f, std::memory_order_relaxed);

    for (int i = 0; i < N; ++i)
        win[(size_t) i] = 0.5 - 0.5 * std::cos (6.283185307179586 * i / N);

    // Edges below half a bin would read a band from before bin 0; above N/2 from beyond Nyquist.
    for (int j = 0; j <= bandCount; ++j)
    {
        const double bins = 20.0 * std::pow (1000.0, j / 64.0) * N / sampleRate + 0.5;
        edge[(size_t) j] = std::min ((double) (N / 2), std::max (0.5, bins));
    }
}

Spectrum::Bands Spectrum::analyse (int p)
{
    const int mask = N - 1;
    for (int i = 0; i < N; ++i)
    {
        re[(size_t) i] = ring[(size_t) ((p + i) & mask)].load (std::memory_order_relaxed) * win[(size_t) i];
        im[(size_t) i] = 0.0;
    }

    transform->forward (re.data(), im.data());

    // The Hann window's coherent gain (1/2) and bandwidth (1.5 bins): a sine's bins then add up to its peak power.
    const double k = 16.0 / ((double) N * N * 1.5);
    const int half = N / 2;
    cum[0] = cum[1] = 0.0;
    for (int b = 1; b < half; ++b)
        cum[(size_t) b + 1] = cum[(size_t) b] + (re[(size_t) b] * re[(size_t) b] + im[(size_t) b] * im[(size_t) b]) * k;
    cum[(size_t) half + 1] = cum[(size_t) half];

    auto at = [this] (double x)
    {
        const int i0 = (int) std::floor (x);
        return cum[(size_t) i0] + (x - i0) * (cum[(size_t) i0 + 1] - cum[(size_t) i0]);
    };

    Bands bands {};
    double below = at (edge[0]);
    for (int j = 1; j <= bandCount; ++j)
    {
        const double above = at (edge[(size_t) j]);
        const double power = above - below;
        bands[(size_t) j - 1] = power >= 0.0 ? (float) power : 0.0f;
        below = above;
    }
    return bands;
}

} // namespace zuzov
