// The data behind a report: the engine's own report, taken every few milliseconds of audio, and the energy in the
// band the detector watches, measured on the input and on the written output of the very render.

#include "Trace.h"

#include <cmath>

#include "zuzov/dsp/Design.h"

namespace zuzov::render
{

namespace
{
constexpr double stretchSeconds = 0.005;

// Takes power, not amplitude, hence the factor 10. The 1e-12 floor holds silence at -120 dB and
// keeps zero out of the logarithm.
double decibels (double power)
{
    return 10.0 * std::log10 (std::max (power, 1e-12));
}

// Sums the squares of x after two high-passes and a low-pass in series. The filters carry their
// state from call to call, so each set must be fed one channel's samples, in order.
double bandPower (zuzov::Biquad& h1, zuzov::Biquad& h2, zuzov::Biquad& lp,
                  const std::array<zuzov::Biquad::Coefficients, 3>& c, const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double y = lp.process (c[2].data(), h2.process (c[1].data(), h1.process (c[0].data(), x[i])));
        sum += y * y;
    }
    return sum;
}
} // namespace

double Trace::bandRemovedDb() const
{
    // Without input energy there is nothing to compare, so the answer is 0. Energies of 4 in and 1
    // out give 6.02 dB; a band that came out louder gives a negative number.
    if (bandEnergyIn <= 0.0)
        return 0.0;
    return decibels (bandEnergyIn) - decibels (bandEnergyOut);
}

double Trace::startSeconds (size_t point) const
{
    return point == 0 ? 0.0 : (double) points[point - 1].end / sampleRate;
}

double Trace::reducingSeconds() const
{
    // A cut acts on the input a look-ahead earlier; only what falls on the input counts, not the flush after it.
    juce::int64 samples = 0, from = 0;
    for (const auto& p : points)
    {
        // With a latency of 96, processing samples 0 to 240 map to input samples 0 to 144.
        // Stretches wholly before or after the input shrink to nothing.
        const auto start = juce::jlimit<juce::int64> (0, length, from - latency);
        const auto end = juce::jlimit<juce::int64> (0, length, p.end - latency);
        if (p.reductionDb >= reducingFromDb)
            samples += end - start;
        from = p.end;
    }
    return (double) samples / sampleRate;
}

double Trace::deepestCutDb() const
{
    float deepest = 0.0f;
    for (const auto& p : points)
        deepest = std::max (deepest, p.reductionDb);
    return deepest;
}

// Counts changes from not above to above, so readings above, above, below, above make 2; a trace
// that starts above counts as a crossing.
int Trace::thresholdCrossings() const
{
    int crossings = 0;
    bool above = false;
    for (const auto& p : points)
    {
        crossings += aboveThreshold (p) && ! above ? 1 : 0;
        above = aboveThreshold (p);
    }
    return crossings;
}

Tracer::Tracer (ry::ShellProcessor& p, const Settings& settings, int channelCount, int latency)
    : processor (p), inBand ((size_t) channelCount), outBand ((size_t) channelCount), channels (channelCount)
{
    trace.sampleRate = p.getSampleRate();
    trace.latency = latency;
    trace.listen = settings.listen;
    for (int i = 0; i < fxp::count; ++i)
        trace.values[(size_t) i] = settings.valueOf (p, i);
    const auto detector = design::detector (trace.values[fxp::freq], trace.values[fxp::width], trace.sampleRate);
    band = { detector.h1, detector.h2, detector.lp };
    // 240 samples at 48000 Hz.
    stretch = std::max (1, (int) std::lround (stretchSeconds * trace.sampleRate));
}

// Level is summed over all n samples, but band energy and length only over the fromInput samples
// at the front, so the silent flush does not lengthen the file.
void Tracer::before (const juce::AudioBuffer<float>& block, int n, int fromInput)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* x = block.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            powerSum += (double) x[i] * x[i];
        auto& f = inBand[(size_t) c];
        trace.bandEnergyIn += bandPower (f.h1, f.h2, f.lp, band, x, fromInput);
    }
    trace.length += fromInput;
}

// Samples before first are not written and so not measured. Time moves on by the full n even when
// the whole block is skipped.
void Tracer::after (const juce::AudioBuffer<float>& block, int n, int first)
{
    for (int c = 0; c < channels && first < n; ++c)
    {
        auto& f = outBand[(size_t) c];
        trace.bandEnergyOut += bandPower (f.h1, f.h2, f.lp, band, block.getReadPointer (c) + first, n - first);
    }
    now += n;
    pending += n;
    // Stretches end only at block ends and can run longer than planned: at 48000 Hz, blocks of 512
    // give one point each.
    if (pending >= stretch)
        close();
}

void Tracer::close()
{
    // finish may call this just after a stretch was closed; an empty one would divide by zero
    // below.
    if (pending == 0)
        return;
    juce::DynamicObject::Ptr report (new juce::DynamicObject());
    processor.engine->report (*report);
    TracePoint p;
    p.end = now;
    p.inputDb = (float) decibels (powerSum / ((double) pending * channels));
    p.reductionDb = (float) (double) report->getProperty ("reduction");
    p.detectorDb = (float) (double) report->getProperty ("det");
    trace.points.push_back (p);
    pending = 0;
    powerSum = 0.0;
}

Trace Tracer::finish()
{
    close();
    return trace;
}

} // namespace zuzov::render
