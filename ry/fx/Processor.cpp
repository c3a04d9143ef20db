#include "ry/fx/Processor.h"

#include "ry/fx/Cloned.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace ry::fx
{

namespace
{
/** Not a number or too small to matter: 0; otherwise held to +-inputLimit. Written without branches. */
double clean (float sample)
{
    const double x = sample;
    const double held = std::min (std::max (x, -Processor::inputLimit), Processor::inputLimit);
    return std::abs (x) >= 1e-20 ? held : 0.0;
}

/** The largest magnitude in two channels of numbers, the channels side by side in one vector register. Even and
    odd samples keep their own running peaks, so no sample waits on the comparison before it. */
[[gnu::always_inline]] inline double peakOf (const double* left, const double* right, int n)
{
    using Two = double __attribute__ ((vector_size (16)));
    Two even {}, odd {};
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const Two a { std::abs (left[i]), std::abs (right[i]) };
        const Two b { std::abs (left[i + 1]), std::abs (right[i + 1]) };
        even = a > even ? a : even;
        odd = b > odd ? b : odd;
    }
    if (i < n)
    {
        const Two a { std::abs (left[i]), std::abs (right[i]) };
        even = a > even ? a : even;
    }
    const Two peak = odd > even ? odd : even;
    return std::max (peak[0], peak[1]);
}

/** Sets both channels of every sample that is not a number or reaches the output limit to 0; true if there were
    any. The scan is a plain sum of flags, so it runs two samples at a time. */
bool silenceFaults (double* left, double* right, int n)
{
    const auto fault = [] (double y) { return ! (std::abs (y) < Processor::outputLimit); };
    int faults = 0;
    for (int i = 0; i < n; ++i)
        faults += (int) fault (left[i]) | (int) fault (right[i]);
    if (faults == 0)
        return false;

    for (int i = 0; i < n; ++i)
        if (fault (left[i]) || fault (right[i]))
            left[i] = right[i] = 0.0;
    return true;
}

void raise (std::atomic<float>& peak, double value)
{
    if ((float) value > peak.load (std::memory_order_relaxed))
        peak.store ((float) value, std::memory_order_relaxed);
}
} // namespace

Processor::Processor (int paramCount_, int mixIndex_, int outIndex_, int bypassIndex_, double fixedMix_)
    : fixedMix (fixedMix_),
      paramCount (paramCount_),
      mixIndex (mixIndex_),
      outIndex (outIndex_),
      bypassIndex (bypassIndex_),
      lastValues ((size_t) paramCount_, 0.0f),
      current ((size_t) paramCount_, 0.0f)
{
}

void Processor::prepare (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    shownRate.store (newSampleRate);
    spanLength = 0;
    primed = started = false;
    mix = 1.0;
    gain = 1.0;
    bypass = 0.0;
    gate = 1.0;
    latency = 0;
    holdSamples = 0;
    delayPos = 0;
    inPeakBlock = outPeakBlock = 0.0;

    delayL.assign ((size_t) delaySize, 0.0f);
    delayR.assign ((size_t) delaySize, 0.0f);

    std::fill (current.begin(), current.end(), 0.0f);
    values = current.data();

    start();
    reset();

    latencyReported.store (0);
    busySeconds = audioSeconds = 0.0;
}

void Processor::process (juce::AudioBuffer<float>& buffer, const float* newValues, const HostInfo& newHost)
{
    // Before the first prepare there are no delay lines to write: the sound passes untouched.
    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || numSamples == 0 || delayL.empty())
        return;

    const auto began = std::chrono::steady_clock::now();
    host = newHost;
    buffer.setNotClear();
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;

    take (newValues);

    if (! primed)
    {
        mix = mixTarget();
        gain = gainTarget();
        bypass = bypassTarget();
        primed = true;
        lastValues = current;
        changed();
    }
    else if (std::memcmp (current.data(), lastValues.data(), sizeof (float) * (size_t) paramCount) != 0)
    {
        lastValues = current;
        changed();
    }

    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        const int n = std::min (blockSize, numSamples - offset);
        render (left + offset, right != nullptr ? right + offset : nullptr, n, offset);
        if (host.playing && host.hasPosition)
            host.ppq += n / sampleRate * host.bpm / 60.0;
    }

    sidePtrL = sidePtrR = nullptr;

    const std::chrono::duration<double> busy = std::chrono::steady_clock::now() - began;
    measureLoad (busy.count(), numSamples);
}

// A value that is not finite (a damaged project, a careless host) would stay in every glide it reaches until the
// next prepare; the one in force is kept in its place.
void Processor::take (const float* newValues)
{
    for (int i = 0; i < paramCount; ++i)
        if (std::isfinite (newValues[i]))
            current[(size_t) i] = newValues[i];
    values = current.data();
}

void Processor::measureLoad (double busy, int n)
{
    busySeconds += busy;
    audioSeconds += n / sampleRate;
    if (audioSeconds < 1.0)
        return;

    load.store ((float) (busySeconds / audioSeconds));
    busySeconds = audioSeconds = 0.0;
}

// The steps of one sub-block, in the order render takes them. Each is inlined into render, so that they are built
// into both of its versions (see Cloned.h) and keep the arithmetic they had as one function.

/** The side-chain's samples of the sub-block, cleaned; silence when no side-chain was given for this block. Cleaning
    is skipped for an effect that will not read them: a host that gives a side-chain it has not routed (the LV2 key
    ports are always connected) would otherwise cost every sub-block a pass over both channels. */
[[gnu::always_inline]] inline void Processor::takeSidechain (int n, int offset)
{
    sidechainGiven = sidePtrL != nullptr;
    if (sidePtrL == nullptr)
    {
        std::fill (sideL, sideL + n, 0.0);
        std::fill (sideR, sideR + n, 0.0);
        return;
    }
    if (! listensToSidechain())
        return;
    for (int i = 0; i < n; ++i)
    {
        sideL[i] = clean (sidePtrL[offset + i]);
        sideR[i] = clean (sidePtrR[offset + i]);
    }
}

/** The host's samples, cleaned and widened into L and R (R a copy of L for a mono buffer), and their peak. */
[[gnu::always_inline]] inline void Processor::takeInput (const float* left, const float* right, double* L, double* R,
                                                         int n)
{
    for (int i = 0; i < n; ++i)
    {
        L[i] = clean (left[i]);
        R[i] = right != nullptr ? clean (right[i]) : L[i];
    }
    inPeakBlock = std::max (inPeakBlock, peakOf (L, R, n));
}

/** The cleaned input into the delay lines at delayPos. All writes come before the reads (readDelay): a read never
    reaches a slot written later in the sub-block (the latency is far shorter than the line), so this is the
    sample-by-sample order, in runs that wrap at most once. */
[[gnu::always_inline]] inline void Processor::writeDelay (const double* L, const double* R, int n)
{
    float* const lineL = delayL.data();
    float* const lineR = delayR.data();
    for (int done = 0; done < n;)
    {
        const int at = (delayPos + done) & delayMask;
        const int stretch = std::min (n - done, delaySize - at);
        for (int i = 0; i < stretch; ++i)
        {
            lineL[at + i] = (float) L[done + i];
            lineR[at + i] = (float) R[done + i];
        }
        done += stretch;
    }
}

/** dryL and dryR: the input of `latency` samples ago; then the lines move on by the sub-block. */
[[gnu::always_inline]] inline void Processor::readDelay (int n)
{
    const float* const lineL = delayL.data();
    const float* const lineR = delayR.data();
    for (int done = 0; done < n;)
    {
        const int at = (delayPos + done - latency) & delayMask;
        const int stretch = std::min (n - done, delaySize - at);
        for (int i = 0; i < stretch; ++i)
        {
            dryL[done + i] = lineL[at + i];
            dryR[done + i] = lineR[at + i];
        }
        done += stretch;
    }
    delayPos = (delayPos + n) & delayMask;
}

/** Moves mix, gain and bypass one sub-block toward their targets. */
[[gnu::always_inline]] inline void Processor::glideLevels()
{
    mix = glide (mix, mixTarget(), glideShare, snapDistance);
    gain = glide (gain, gainTarget(), glideShare, snapDistance);
    bypass = glide (bypass, bypassTarget(), glideShare, snapDistance);
}

/** The processed signal (L, R) blended with the dry one into yL and yR, every level moving in a straight line from
    `from` to `to` across the sub-block: the wet share, the output gain (which fades out with the bypass) and the
    S-shaped latency gate. */
[[gnu::always_inline]] inline void Processor::blend (const double* L, const double* R, const Levels& from,
                                                     const Levels& to, double* yL, double* yR, int n) const
{
    // The blend's two factors per sample first (a loop the compiler runs two samples at a time), then the blend.
    double wet[blockSize], level[blockSize];
    for (int i = 0; i < n; ++i)
    {
        const double t = ramp[i];
        const double m = from.mix + (to.mix - from.mix) * t;
        const double gv = from.gain + (to.gain - from.gain) * t;
        const double by = from.bypass + (to.bypass - from.bypass) * t;
        const double gl = from.gate + (to.gate - from.gate) * t;
        wet[i] = m * (1.0 - by);
        level[i] = (gv + by * (1.0 - gv)) * (gl * gl * (3.0 - 2.0 * gl));
    }

    for (int i = 0; i < n; ++i)
    {
        yL[i] = (dryL[i] + wet[i] * (L[i] - dryL[i])) * level[i];
        yR[i] = (dryR[i] + wet[i] * (R[i] - dryR[i])) * level[i];
    }
}

/** The blend, narrowed, into the host's buffer (the right channel only when there is one), and its peak. */
[[gnu::always_inline]] inline void Processor::giveOutput (const double* yL, const double* yR, float* left, float* right,
                                                          int n)
{
    for (int i = 0; i < n; ++i)
        left[i] = (float) yL[i];
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
            right[i] = (float) yR[i];
    outPeakBlock = std::max (outPeakBlock, peakOf (yL, yR, n));
}

/** After a sub-block with a faulty output: the effect starts afresh, the dry signal's history is dropped, and a glide
    that has become infinite or not a number is put back to rest. */
void Processor::recoverFromFault()
{
    reset();
    clearDelay();
    if (! std::isfinite (mix))
        mix = 1.0;
    if (! std::isfinite (gain))
        gain = 1.0;
    if (! std::isfinite (bypass))
        bypass = 0.0;
}

/** The sub-block's peaks to the face's meters, its output to the effect's `after`, and one more render counted. */
[[gnu::always_inline]] inline void Processor::countMeters (const float* left, const float* right, int n)
{
    raise (inPk, inPeakBlock);
    raise (outPk, outPeakBlock);
    after (left, right != nullptr ? right : left, n);
    inPeakBlock = outPeakBlock = 0.0;
    renders.fetch_add (1);
    span.fetch_add (n);
}

RY_CLONED void Processor::render (float* left, float* right, int n, int offset)
{
    double L[blockSize], R[blockSize];
    takeSidechain (n, offset);
    takeInput (left, right, L, R, n);
    setSpan (n);

    const double gateFrom = gate;
    const double gateTo = stepGate (n);
    writeDelay (L, R, n);
    readDelay (n);

    run (L, R, n);

    const Levels from { mix, gain, bypass, gateFrom };
    glideLevels();
    const Levels to { mix, gain, bypass, gateTo };

    double yL[blockSize], yR[blockSize];
    blend (L, R, from, to, yL, yR, n);
    const bool faulty = silenceFaults (yL, yR, n);
    giveOutput (yL, yR, left, right, n);
    if (faulty)
        recoverFromFault();
    countMeters (left, right, n);
}

double Processor::glide (double from, double target, double share, double snap)
{
    const double v = from + (target - from) * share;
    return std::abs (target - v) < snap ? target : v;
}

void Processor::setSpan (int n)
{
    if (n == spanLength)
        return;
    for (int i = 0; i < n; ++i)
        ramp[i] = (i + 1) / (double) n;
    glideShare = 1.0 - std::exp (-n / (glideSeconds * sampleRate));
    spanLength = n;
}

double Processor::stepGate (int n)
{
    const int wanted = std::clamp (latencyFor(), 0, maxLatency);
    const double step = n / (gateSeconds * sampleRate);
    const double g0 = gate;
    double g1 = g0;

    if (holdSamples >= 1)
        holdSamples -= n;

    if (wanted == latency)
    {
        g1 = holdSamples >= 1 ? std::max (g0 - step, 0.0) : std::min (g0 + step, 1.0);
    }
    else if (g0 != 0.0 && started)
    {
        g1 = std::max (g0 - step, 0.0);
    }
    else
    {
        latency = wanted;
        latencyReported.store (wanted);
        holdSamples = started ? wanted : 0;
        reset();
        clearDelay();
        g1 = started ? 0.0 : 1.0;
    }

    gate = g1;
    started = true;
    return g1;
}

void Processor::clearDelay()
{
    std::fill (delayL.begin(), delayL.end(), 0.0f);
    std::fill (delayR.begin(), delayR.end(), 0.0f);
}

double Processor::mixTarget() const
{
    if (fixedMix >= 0.0)
        return fixedMix / 100.0;
    return (mixIndex >= 0 ? (double) values[mixIndex] : 100.0) / 100.0;
}

double Processor::gainTarget() const
{
    const double db = outIndex >= 0 ? (double) values[outIndex] : 0.0;
    return std::pow (10.0, db / 20.0);
}

double Processor::bypassTarget() const
{
    return bypassIndex >= 0 && values[bypassIndex] > 0.5f ? 1.0 : 0.0;
}

int Processor::latencySamples() const
{
    return latencyReported.load();
}

int Processor::latencyHint (const float* newValues)
{
    take (newValues);
    changed();
    const int wanted = std::clamp (latencyFor(), 0, maxLatency);
    latencyReported.store (wanted);
    return wanted;
}

void Processor::report (juce::DynamicObject& object)
{
    object.setProperty ("type", "meter");
    object.setProperty ("inPk", (double) inPk.exchange (0.0f));
    object.setProperty ("outPk", (double) outPk.exchange (0.0f));
    object.setProperty ("latency", latencyReported.load());
    object.setProperty ("load", (double) load.load());
    object.setProperty ("overruns", 0);
    object.setProperty ("sr", shownRate.load());
    object.setProperty ("live", renders.exchange (0) > 0);
    object.setProperty ("span", span.exchange (0));
    extra (object);
}

bool Processor::listensToSidechain() const
{
    return true;
}

void Processor::setSidechain (const float* left, const float* right)
{
    sidePtrL = left;
    sidePtrR = right != nullptr ? right : left;
}

void Processor::message (const juce::var& msg)
{
    if (msg["type"].toString() == "set")
        faceSetting (msg["k"].toString(), msg["v"]);
    else
        other (msg);
}

void Processor::start() {}
void Processor::reset() {}
int Processor::latencyFor()
{
    return 0;
}
void Processor::changed() {}
void Processor::extra (juce::DynamicObject&) {}
void Processor::after (const float*, const float*, int) {}
void Processor::faceSetting (const juce::String&, const juce::var&) {}
void Processor::other (const juce::var&) {}

} // namespace ry::fx
