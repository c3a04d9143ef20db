// ShellProcessor around the engine while audio runs: parameter snapshots, transport, the latency-aligned dry copy,
// the shell's own bypass crossfade, non-finite cleaning and the output meters.

#include "ry/shell/ShellProcessor.h"

#include <cmath>
#include <cstring>

namespace ry
{

namespace
{
float finiteOrZero (float x)
{
    return std::isfinite (x) ? x : 0.0f;
}

/** Replaces the samples that are not finite by 0, and adds the squares to sum and raises peak to the largest
    magnitude. Four running sums and peaks side by side, so the loop runs four samples at a time. */
void cleanAndMeasure (float* samples, int n, double& sum, float& peak)
{
    using Four = double __attribute__ ((vector_size (32)));
    using FourF = float __attribute__ ((vector_size (16)));
    Four sums {};
    FourF peaks {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        FourF x;
        std::memcpy (&x, samples + i, sizeof (x));
        const FourF y = (x - x) == 0.0f ? x : FourF {}; // x - x is 0 only for a finite x
        std::memcpy (samples + i, &y, sizeof (y));
        const Four wide = __builtin_convertvector(y, Four);
        sums += wide * wide;
        const FourF magnitude = y < 0.0f ? -y : y;
        peaks = magnitude > peaks ? magnitude : peaks;
    }
    for (; i < n; ++i)
    {
        const float y = finiteOrZero (samples[i]);
        samples[i] = y;
        sums[0] += (double) y * (double) y;
        peaks[0] = std::max (peaks[0], std::abs (y));
    }
    sum += (sums[0] + sums[1]) + (sums[2] + sums[3]);
    peak = std::max ({ peak, peaks[0], peaks[1], peaks[2], peaks[3] });
}

bool isMetre (int numerator, int denominator)
{
    const bool denominatorOk = denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8
                               || denominator == 16 || denominator == 32;
    return numerator >= 1 && numerator <= 64 && denominatorOk;
}
} // namespace

// A host can set a parameter to a value that is not finite; the engine gets the parameter's default instead.
void ShellProcessor::snapshot (float* into) const
{
    for (size_t i = 0; i < paramRefs.size(); ++i)
    {
        const float v = paramRefs[i]->load();
        into[i] = std::isfinite (v) ? v : cfg.params[i].def;
    }
}

std::vector<float> ShellProcessor::freshSnapshot() const
{
    std::vector<float> values (paramRefs.size());
    snapshot (values.data());
    return values;
}

HostInfo ShellProcessor::readHostInfo()
{
    HostInfo info;
    auto* head = getPlayHead();
    if (head == nullptr)
        return info;

    const auto pos = head->getPosition();
    if (! pos.hasValue())
        return info;

    if (const auto bpm = pos->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 1.0)
    {
        info.bpm = *bpm;
        info.hasBpm = true;
    }

    info.playing = pos->getIsPlaying();

    if (const auto ppq = pos->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
    {
        info.hasPosition = true;
        info.ppq = *ppq;
    }

    if (const auto sig = pos->getTimeSignature(); sig.hasValue() && isMetre (sig->numerator, sig->denominator))
    {
        info.numerator = sig->numerator;
        info.denominator = sig->denominator;
    }
    return info;
}

void ShellProcessor::publish (const HostInfo& info)
{
    hostBpm.store ((float) info.bpm);
    hostPlaying.store (info.playing);
    hostPpq.store (info.ppq);
    hostHasPpq.store (info.hasPosition);
}

void ShellProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    snapshot (paramValues.data());
    engine->prepare (sampleRate, maximumExpectedSamplesPerBlock, cfg.midiEffect ? 0 : getTotalNumOutputChannels());
    setLatencySamples (engine->latencyHint (paramValues.data()));

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != maximumExpectedSamplesPerBlock)
        dryBuffer.setSize (2, maximumExpectedSamplesPerBlock);
    if (sideBuffer.getNumChannels() != 2 || sideBuffer.getNumSamples() != maximumExpectedSamplesPerBlock)
        sideBuffer.setSize (2, maximumExpectedSamplesPerBlock);

    bypassMix = (bypassIndex >= 0 && paramRefs[(size_t) bypassIndex]->load() > 0.5f) ? 1.0f : 0.0f;
    bypassStep = 1.0f / (float) (sampleRate * 0.02);

    const int latency = engine->latencySamples();
    if (dryDelay.getNumChannels() != 2 || dryDelay.getNumSamples() != latency + 1)
        dryDelay.setSize (2, latency + 1);
    dryDelay.clear();
    dryDelayPos = 0;
    prepared = true;
}

void ShellProcessor::releaseResources() {}

void ShellProcessor::runMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    snapshot (paramValues.data());
    const auto info = readHostInfo();
    publish (info);
    engine->processMidi (midi, buffer.getNumSamples(), paramValues.data(), info);
}

void ShellProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Some hosts process before they prepare; the engine has nothing to work with yet, so the sound passes untouched.
    if (! prepared.load (std::memory_order_relaxed))
        return;

    if (cfg.midiEffect)
    {
        buffer.clear();
        runMidi (buffer, midi);
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
                outPeak.store (1.0f); // lets the face flash on notes
        return;
    }
    if (cfg.wantsMidi)
        runMidi (buffer, midi);
    if (cfg.instrument)
    {
        buffer.clear();
        runMidi (buffer, midi);
    }

    auto* outBus = getBus (false, 0);
    const int outs = outBus != nullptr ? outBus->getNumberOfChannels() : 0;
    const int n = std::min (outs, buffer.getNumChannels());
    const int c = std::min (n, 2);
    const int numSamples = buffer.getNumSamples();
    if (numSamples == 0 || n == 0)
        return;

    const float* sideL = nullptr;
    const float* sideR = nullptr;
    if (auto* side = cfg.sidechain ? getBus (true, 1) : nullptr; side != nullptr && side->getNumberOfChannels() > 0)
    {
        if (sideBuffer.getNumSamples() < numSamples)
            sideBuffer.setSize (2, numSamples, false, false, true);
        const int first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
        const int second = side->getNumberOfChannels() > 1 ? first + 1 : first;
        sideBuffer.copyFrom (0, 0, buffer, first, 0, numSamples);
        sideBuffer.copyFrom (1, 0, buffer, second, 0, numSamples);
        sideL = sideBuffer.getReadPointer (0);
        sideR = sideBuffer.getReadPointer (1);
    }

    auto* inBus = getBus (true, 0);
    if (inBus != nullptr && inBus->getNumberOfChannels() == 1 && n >= 2 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    if (! buffer.hasBeenCleared())
        for (int ch = std::max (getTotalNumInputChannels(), c); ch < getTotalNumOutputChannels(); ++ch)
            buffer.clear (ch, 0, numSamples);

    snapshot (paramValues.data());
    if (hostBypassed && bypassIndex >= 0)
        paramValues[(size_t) bypassIndex] = 1.0f; // the engine fades to dry as for our own Bypass
    const auto info = readHostInfo();
    publish (info);

    // The dry copy only feeds the shell's own crossfade. An engine that does its own bypass never asks for it again
    // once the crossfade left over from prepareToPlay has settled on the engine's output.
    if (! (cfg.engineBypass && bypassMix == 0.0f))
        copyDry (buffer, c, numSamples);

    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), c, numSamples);
    engine->setSidechain (sideL, sideR);
    engine->process (view, paramValues.data(), info);

    mixAndMeter (buffer, c, numSamples);
}

void ShellProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypassed = true;
    processBlock (buffer, midi);
    hostBypassed = false;
}

void ShellProcessor::copyDry (juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    if (dryBuffer.getNumChannels() < 2 || dryBuffer.getNumSamples() < numSamples)
        dryBuffer.setSize (2, numSamples, false, false, true);

    const int latency = dryDelay.getNumSamples() - 1;
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = buffer.getReadPointer (ch);
        float* dry = dryBuffer.getWritePointer (ch);

        if (latency < 1)
        {
            for (int i = 0; i < numSamples; ++i)
                dry[i] = finiteOrZero (in[i]);
            continue;
        }

        float* ring = dryDelay.getWritePointer (ch);
        int pos = dryDelayPos;
        for (int i = 0; i < numSamples; ++i)
        {
            dry[i] = ring[pos];
            ring[pos] = finiteOrZero (in[i]);
            if (++pos == latency)
                pos = 0;
        }
    }

    if (latency >= 1)
        dryDelayPos = (int) ((dryDelayPos + (juce::int64) numSamples) % latency);
}

void ShellProcessor::mixAndMeter (juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    const bool bypassOn = hostBypassed || (bypassIndex >= 0 && paramRefs[(size_t) bypassIndex]->load() > 0.5f);
    const float target = (bypassOn && ! cfg.engineBypass) ? 1.0f : 0.0f;

    float* outs[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    const float* drys[2] = { dryBuffer.getReadPointer (0), dryBuffer.getReadPointer (1) };

    double sum = 0.0;
    float peak = 0.0f;
    if (target == 0.0f && bypassMix == 0.0f)
    {
        // Settled on the engine's output, as always with an engine that does its own bypass: the blend gives the
        // engine's sample itself, so only the cleaning and the meters are left, one channel at a time.
        for (int ch = 0; ch < channels; ++ch)
            cleanAndMeasure (outs[ch], numSamples, sum, peak);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            bypassMix = target > bypassMix ? std::min (bypassMix + bypassStep, target)
                                           : std::max (bypassMix - bypassStep, target);

            for (int ch = 0; ch < channels; ++ch)
            {
                const float w = finiteOrZero (outs[ch][i]);
                const float y = (1.0f - bypassMix) * w + bypassMix * drys[ch][i];
                outs[ch][i] = y;
                sum += (double) y * (double) y;
                peak = std::max (peak, std::abs (y));
            }
        }
    }

    if (peak > outPeak.load())
        outPeak.store (peak);
    outRms.store ((float) std::sqrt (sum / (double) (channels * numSamples)));
}

double ShellProcessor::getTailLengthSeconds() const
{
    return engine->tailSeconds (freshSnapshot().data());
}

void ShellProcessor::timerCallback()
{
    if (! prepared)
        return;

    engine->idle (freshSnapshot().data());
    if (const int latency = engine->latencySamples(); latency != getLatencySamples())
        setLatencySamples (latency);
}

} // namespace ry
