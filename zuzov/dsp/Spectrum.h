#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

#include "zuzov/dsp/Transform.h"

namespace zuzov
{

/** The input spectrum the face draws: 64 bands from 20 Hz to 20 kHz, spaced evenly in log frequency.

    The audio thread only writes one sample at a time into a ring; the analysis (a Hann-windowed transform of the last
    N samples, then band powers by interpolating a running sum of bin powers at the band edges) runs on the thread that
    asks for it. The ring's samples are 32-bit atomic words, so the reader never sees a torn value; a few samples of
    the block being written may show at the ring's seam, which a display tolerates. A full-scale sine within one band
    reads 1.0 there; silence reads 0 everywhere.

    Every buffer and table is made once, in the constructor, for both transform lengths, and none is ever resized:
    a host may prepare again at another rate (on its audio thread) while the editor's report is analysing, and the
    two then share nothing but atomics. The rate is published last, so an analysis that meets a re-set-up reads, at
    worst, one frame of a half-cleared ring. */
class Spectrum
{
public:
    static constexpr int bandCount = 64;
    static constexpr int shortLength = 2048;
    static constexpr int longLength = 4096;

    using Bands = std::array<float, bandCount>;

    /** Transform length: 4096 above 60 kHz, else 2048. */
    static int lengthFor (double sampleRate) { return sampleRate > 60000.0 ? longLength : shortLength; }

    /** Allocates everything, for either length (message thread). */
    Spectrum();

    /** Starts over at this rate: clears the ring and publishes the rate to the analysis. Allocates nothing, so it
        may run on the audio thread. */
    void setup (double sampleRate);

    /** True once set up (any thread). */
    bool ready() const { return rate.load (std::memory_order_acquire) > 0.0; }

    /** The transform length in force, 0 before setup (any thread). */
    int size() const;

    /** Band edge j (0 ... 64) in bins for the rate in force, the upper edge of band j - 1 and the lower edge of
        band j. */
    double edgeBins (int j) const;

    /** Audio thread: appends one sample. */
    void push (float x)
    {
        ring[(size_t) rpos].store (x, std::memory_order_relaxed);
        rpos = (rpos + 1) & mask;
    }

    /** Audio thread: appends the mean of two channels' n samples. */
    void pushMeans (const double* left, const double* right, int n)
    {
        int at = rpos; // a local: the ring's stores cannot touch it
        for (int i = 0; i < n; ++i)
        {
            ring[(size_t) at].store ((float) ((left[i] + right[i]) / 2.0), std::memory_order_relaxed);
            at = (at + 1) & mask;
        }
        rpos = at;
    }

    /** Audio thread: where the next sample goes. */
    int position() const { return rpos; }

    /** Band powers of the N samples before ring position p (oldest first), for the rate in force. One caller at a
        time; all zeros before setup. */
    Bands analyse (int p);

private:
    /** What one transform length needs, built once. */
    struct Length
    {
        explicit Length (int n);

        Transform transform;
        std::vector<double> win;
    };

    static double edgeAt (int j, int n, double sampleRate);

    // Audio thread only.
    int mask = 0;
    int rpos = 0;

    // Shared: relaxed sample words, and the rate (0 before setup) stored after the ring is cleared.
    std::vector<std::atomic<float>> ring;
    std::atomic<double> rate { 0.0 };

    // Fixed after construction.
    const Length shortTables { shortLength };
    const Length longTables { longLength };

    // The analysis's own.
    std::vector<double> re, im, cum;
};

} // namespace zuzov
