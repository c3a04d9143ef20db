#pragma once

#include <vector>

namespace zuzov
{

/** The largest value of a sliding window of recent samples (the look-ahead hold).

    A monotonic queue in a ring: each value enters once and leaves once, so the work per sample is constant on average
    whatever the window. `hv` holds the values and `hx` the sample times they entered at; the live entries run from
    `hh` up to (not including) `ht`. The ring must be longer than the widest window plus one, and its length a power of
    two; `mask` is that length less one. */
struct Hold
{
    std::vector<double> hv, hx;
    int hh = 0, ht = 0;

    /** Sizes the ring (not on the audio thread). */
    void allocate (int length)
    {
        hv.assign ((size_t) length, 0.0);
        hx.assign ((size_t) length, 0.0);
    }

    /** Empties the window. */
    void reset() { hh = ht = 0; }

    /** Puts in t at sample time now and returns the largest value put in at times now - window ... now. */
    double push (double t, double now, int window, int mask)
    {
        int e = ht;
        while (e != hh && hv[(size_t) ((e - 1) & mask)] <= t)
            e = (e - 1) & mask;

        hv[(size_t) e] = t;
        hx[(size_t) e] = now;
        e = (e + 1) & mask;

        int h = hh;
        while (hx[(size_t) h] < now - window)
            h = (h + 1) & mask;

        hh = h;
        ht = e;
        return hv[(size_t) h];
    }

    /** A run of pushes of one value t, the last at sample time now, where the window holds nothing larger than t:
        every push of the run returns t and leaves t alone in the window, so this puts it there at once and returns
        true. Returns false and changes nothing when the window holds a larger value (or t is not a number). */
    bool pushRun (double t, double now, int mask)
    {
        if (! (hh == ht || hv[(size_t) hh] <= t))
            return false;
        hv[(size_t) hh] = t;
        hx[(size_t) hh] = now;
        ht = (hh + 1) & mask;
        return true;
    }
};

} // namespace zuzov
