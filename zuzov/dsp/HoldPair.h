#pragma once

#include <algorithm>
#include <limits>
#include <vector>

#include "zuzov/dsp/Pair.h"

namespace zuzov
{

/** The largest value of the last window + 1 samples, for the left and right channel at once (the look-ahead hold).

    The samples are cut into segments of window + 1. Within the segment being filled the largest value so far is kept;
    when a segment is complete, the largest value of each of its tails is worked out once. The window ending at a
    sample covers a tail of the segment before and the start of its own, so its largest value is the larger of two
    that are already known: a few comparisons per sample whatever the window, and no branch that depends on the
    values (a monotonic queue's pops follow the signal up and down, and mispredict on noise). Before the first sample
    and after a reset the window holds nothing: the values there count as minus infinity.

    It answers as Hold does, for every value that is a number (up to the sign of a zero); the two differ on one that
    is not (Hold keeps it in its queue, this passes over it), which the gain computer never produces. */
struct HoldPair
{
    std::vector<Pair> segment; // the values of the segment being filled
    std::vector<Pair> tails;   // tails[j]: the largest of the segment before from place j on; tails[span] is empty
    int span = 1;              // window + 1
    int at = 0;                // where the next value goes in the segment
    Pair rising {};            // the largest value of the segment being filled so far

    static constexpr double nothing = -std::numeric_limits<double>::infinity();

    /** Sizes the buffers for windows up to length - 1 (not on the audio thread), and empties the window. */
    void allocate (int length)
    {
        segment.assign ((size_t) length, both (nothing));
        tails.assign ((size_t) length + 1, both (nothing));
        restart (0);
    }

    /** The window in force, in samples. */
    int window() const { return span - 1; }

    /** Empties the window and sets its width, window < the allocated length. */
    void restart (int window)
    {
        span = window + 1;
        at = 0;
        rising = both (nothing);
        std::fill (tails.begin(), tails.begin() + std::min ((long) span + 1, (long) tails.size()), both (nothing));
    }

    /** Empties the window. */
    void reset() { restart (span - 1); }

    /** Puts in one sample and returns the largest value of it and the window samples before it. */
    Pair push (Pair value)
    {
        run (&value, 1);
        return value;
    }

    /** Puts in n samples and puts in their place what push would return for each. */
    void run (Pair* values, int n)
    {
        // Locals, so that no store to values waits to be read back.
        Pair* const filling = segment.data();
        Pair* const before = tails.data();
        int place = at;
        Pair largestSoFar = rising;
        for (int i = 0; i < n; ++i)
        {
            const Pair value = values[i];
            filling[place] = value;
            largestSoFar = value > largestSoFar ? value : largestSoFar;
            const Pair reach = before[place + 1];
            values[i] = reach > largestSoFar ? reach : largestSoFar;

            if (++place == span)
            {
                // The segment is complete: its tails are what the next segment's windows reach back into.
                Pair largest = both (nothing);
                for (int j = span - 1; j >= 0; --j)
                {
                    largest = filling[j] > largest ? filling[j] : largest;
                    before[j] = largest;
                }
                place = 0;
                largestSoFar = both (nothing);
            }
        }
        at = place;
        rising = largestSoFar;
    }
};

} // namespace zuzov
