#pragma once

#include "AudioThreadProbe.h"
#include "PluginSource.h"

/** One cell of the host matrix: a fresh instance prepared at one sample rate and maximum block size, then fed
    blocks of one size (equal to the prepared size, or twice it, as some hosts do) on an audio thread for at least
    half a second with random automation of every parameter. What must hold:
    - no output sample is NaN, infinite or denormal, and sound comes through;
    - the host sees 2 ms of latency (96 samples at 48 kHz);
    - after the warm-up blocks, our processBlock allocates nothing and takes no lock, and the framework's wrapper
      around it in our binary allocates nothing (its processing lock is the format's own);
    - the last automated values, read back from the plug-in's own saved state, are the plain values the host set. */
struct MatrixCell
{
    double sampleRate = 48000.0;
    int preparedSize = 512;
    int blockSize = 512;

    struct Outcome
    {
        juce::StringArray problems; // empty: the cell passed
        int latency = -1;
        std::int64_t blocks = 0;
        probe::Counts counts;
    };

    Outcome run (const PluginSource& source) const;
};
