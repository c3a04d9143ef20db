#pragma once

#include <vector>

namespace zuzov::demo
{

/** One stretch of the demo voice. `start` and `end` are in seconds and include the short fades at both ends. */
struct Segment
{
    enum Kind { voiced, sibilant };

    Kind kind;
    double start;
    double end;
};

/** A synthetic voice, mono, with the times of everything in it. */
struct Voice
{
    double sampleRate = 48000.0;
    std::vector<float> samples;
    std::vector<Segment> segments;
};

/** Makes a voice of the given length: vowel-like voiced parts (harmonics of a 120 to 200 Hz fundamental shaped by
    three formants, nothing at or above 4 kHz) alternating with sibilant bursts (noise filtered to 5 to 10 kHz), with
    silence between them. The same arguments always give the same samples, on every machine.

    Levels: vowels at about -20 dBFS RMS, sibilants about 2 dB below them, which is loud enough to want de-essing.
    Rates from 22050 Hz up are meaningful (the sibilant band is cut at 0.45 of the rate). */
Voice makeVoice (double seconds, double sampleRate);

} // namespace zuzov::demo
