#pragma once

#include <array>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "HostParameters.h"
#include "zuzov/dsp/Biquad.h"

namespace zuzov::render
{

/** What the de-esser did over one stretch of a render, as its engine reported it. */
struct TracePoint
{
    juce::int64 end = 0;        // processing time, in samples: the stretch runs from the previous point's end
    float inputDb = -120.0f;    // input level over the stretch, RMS over both channels, dBFS
    float reductionDb = 0.0f;   // deepest reduction in force, dB (>= 0)
    float detectorDb = -120.0f; // highest detector reading, in the threshold's units
};

/** One file's render over time and its totals, for the report. Reductions act on the look-ahead-delayed sound, so a
    reduction at processing time p belongs to the input at p - latency. */
struct Trace
{
    double sampleRate = 48000.0;
    juce::int64 length = 0; // input samples
    int latency = 0;
    std::array<float, fxp::count> values {}; // every setting as rendered
    Listen listen = Listen::result;
    std::vector<TracePoint> points;
    double bandEnergyIn = 0.0, bandEnergyOut = 0.0; // in the detector's band, summed over the whole file

    static constexpr float reducingFromDb = 0.5f; // a cut at least this deep counts as reducing

    double seconds() const { return (double) length / sampleRate; }
    double bandRemovedDb() const;
    double reducingSeconds() const;
    double deepestCutDb() const;
    int thresholdCrossings() const; // times the detector reading rose above the threshold
    bool aboveThreshold (const TracePoint& p) const { return p.detectorDb > values[fxp::thr]; }
    double startSeconds (size_t point) const; // processing time, seconds
};

/** Records a Trace while a render runs: the input before each block, the engine's report every few milliseconds of
    audio after it, and the detector band's energy of the input and of what is written. Runs on the rendering thread
    (the engine's report is meant for the message thread; in an offline render that thread is this one). */
class Tracer
{
public:
    Tracer (ry::ShellProcessor& processor, const Settings& settings, int channels, int latency);

    /** The block about to be processed, `n` samples of it (the flush after the input is silence). */
    void before (const juce::AudioBuffer<float>& block, int n, int fromInput);

    /** The processed block and the part of it written to the file. */
    void after (const juce::AudioBuffer<float>& block, int n, int first);

    /** The trace so far, its last stretch closed. */
    Trace finish();

private:
    void close();

    struct BandFilter
    {
        zuzov::Biquad h1, h2, lp;
    };

    ry::ShellProcessor& processor;
    Trace trace;
    std::array<zuzov::Biquad::Coefficients, 3> band {}; // the detector's high-passes and low-pass
    std::vector<BandFilter> inBand, outBand;
    int channels;
    int stretch;         // samples between reports
    juce::int64 now = 0; // processing time
    int pending = 0;     // samples since the last point
    double powerSum = 0.0;
};

} // namespace zuzov::render
