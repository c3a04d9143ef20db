/*
 * Builds the line printed for a finished file out of its report and the settings. A fixed part
 * gives length, format, latency, reduction and speed; notes follow only when something other than
 * the normal result was written or the bit depth changed.
 */
#include "Summary.h"

namespace zuzov::render
{

namespace
{
juce::String speed (const RenderReport& r)
{
    // The elapsed time is a divisor, so a render too quick to measure gets no factor. Otherwise 12
    // s rendered in 0.05 s reads 240x.
    if (r.elapsed <= 0.0 || r.seconds <= 0.0)
        return "real-time factor n/a";
    return juce::String (juce::roundToInt (r.seconds / r.elapsed)) + "x real time";
}

juce::String latency (const RenderReport& r, bool keep)
{
    const double ms = 1000.0 * r.latency / r.sampleRate;
    return "latency " + juce::String (r.latency) + " samples (" + juce::String (ms, 2) + " ms, "
           + (keep ? "kept" : "trimmed") + ")";
}
} // namespace

juce::String summaryLine (const Job& job, const RenderReport& r, const RenderSettings& settings)
{
    // A channel count other than 1 is called stereo.
    auto line = job.inputName + " -> " + job.outputName + ": " + juce::String (r.seconds, 2) + " s, "
                + juce::String (juce::roundToInt (r.sampleRate)) + " Hz " + (r.channels == 1 ? "mono " : "stereo ")
                + r.inputDepth.describe() + ", " + latency (r, settings.keepLatency) + ", "
                + (settings.parameters.bypassed() ? juce::String ("bypassed")
                                                  : "deepest reduction " + juce::String (r.reductionDb, 1) + " dB")
                + ", " + speed (r);
    if (settings.parameters.listen != Listen::result)
        line << "; written: " << (settings.parameters.listen == Listen::band ? "the detected band" : "what is removed");
    if (! (r.outputDepth == r.inputDepth))
        line << "; written as " << r.outputDepth.describe() << ", the nearest " << r.formatName << " holds";
    return line;
}

} // namespace zuzov::render
