#pragma once

#include <vector>

namespace zuzov
{

/** The largest value of a sliding window of recent samples, one channel at a time: the look-ahead hold as the page
    twin runs it, and the reference HoldPair (the native engine's) is checked against.

    A monotonic queue in a ring: each value enters once and leaves once, so the work per sample is constant on average
    whatever the window. `holdValues` holds the values and `holdTimes` the sample times they entered at; the live
    entries run from `holdHead` up to (not including) `holdTail`. The ring must be longer than the widest window plus
    one, and its length a power of two; `mask` is that length less one. */
struct Hold
{
    std::vector<double> holdValues, holdTimes;
    int holdHead = 0, holdTail = 0;

    /** Sizes the ring (not on the audio thread). */
    void allocate (int length)
    {
        holdValues.assign ((size_t) length, 0.0);
        holdTimes.assign ((size_t) length, 0.0);
    }

    /** Empties the window. */
    void reset() { holdHead = holdTail = 0; }

    /** Puts in value at sample time now and returns the largest value put in at times now - window ... now. */
    double push (double value, double now, int window, int mask)
    {
        int tail = holdTail;
        while (tail != holdHead && holdValues[(size_t) ((tail - 1) & mask)] <= value)
            tail = (tail - 1) & mask;

        holdValues[(size_t) tail] = value;
        holdTimes[(size_t) tail] = now;
        tail = (tail + 1) & mask;

        int head = holdHead;
        while (holdTimes[(size_t) head] < now - window)
            head = (head + 1) & mask;

        holdHead = head;
        holdTail = tail;
        return holdValues[(size_t) head];
    }

    /** A run of pushes of one value, the last at sample time now, where the window holds nothing larger: every push
        of the run returns the value and leaves it alone in the window, so this puts it there at once and returns
        true. Returns false and changes nothing when the window holds a larger value (or value is not a number). */
    bool pushRun (double value, double now, int mask)
    {
        if (! (holdHead == holdTail || holdValues[(size_t) holdHead] <= value))
            return false;
        holdValues[(size_t) holdHead] = value;
        holdTimes[(size_t) holdHead] = now;
        holdTail = (holdHead + 1) & mask;
        return true;
    }
};

} // namespace zuzov
