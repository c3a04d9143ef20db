#pragma once

namespace ry
{

/** The transport of one host block, as the shell hands it to the engine. Fields keep their defaults when the host
    gives nothing (or nothing sensible) for them. */
struct HostInfo
{
    double bpm = 120.0;       // beats per minute
    bool hasBpm = false;      // bpm came from the host
    bool playing = false;     // the host's transport is running
    bool hasPosition = false; // ppq came from the host
    double ppq = 0.0;         // song position of the block's first sample, in quarter notes
    int numerator = 4;        // beats per bar
    int denominator = 4;      // note value of a beat
};

} // namespace ry
