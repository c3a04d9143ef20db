#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "zuzov/dsp/Transform.h"

namespace zuzov
{

/** The input spectrum the face draws: 64 bands from 20 Hz to 20 kHz, spaced evenly in log frequency.

    The audio thread only writes one sample at a time into a ring; the analysis (a Hann-windowed transform of the last
    N samples, then band powers by interpolating a running sum of bin powers at the band edges) runs on the thread that
    asks for it. The ring's samples are 32-bit atomic words, so the reader never sees a torn value; a few samples of
    the block being written may show at the ring's seam, which a display tolerates. A full-scale sine within one band
    reads 1.0 there; silence reads 0 everywhere. */
class Spectrum
{
public:
    static constexpr int bandCount = 64;

    using Bands = std::array<float, bandCount>;

    /** Transform length: 4096 above 60 kHz, else 2048. */
    static int lengthFor (double sampleRate) { return sampleRate > 60000.0 ? 4096 : 2048; }

    /** Sizes and fills every table for the rate (allocates; not on the audio thread). */
    void setup (double sampleRate);

    /** True once set up. */
    bool ready() const { return N > 0 && transform != nullptr; }

    int size() const { return N; }

    /** Band edge j (0 ... 64) in bins, the upper edge of band j - 1 and the lower edge of band j. */
    double edgeBins (int j) const { return edge[(size_t) j]; }

    /** Audio thread: appends one sample. */
    void push (float x)
    {
        ring[(size_t) rpos].store (x, std::memory_order_relaxed);
        rpos = (rpos + 1) & (N - 1);
    }

    /** Audio thread: where the next sample goes. */
    int position() const { return rpos; }

    /** Band powers of the N samples before ring position p (oldest first). One caller at a time; call only when
        ready. */
    Bands analyse (int p);

private:
    int N = 0;
    int rpos = 0;
    std::vector<std::atomic<float>> ring;
    std::unique_ptr<Transform> transform;
    std::vector<double> re, im, win, cum;
    std::array<double, bandCount + 1> edge {};
};

} // namespace zuzov
