/*
 * Renders a two-tone signal through a fresh plug-in instance per case, switches the bypasses once
 * in mid-run and judges the recorded output afterwards. The loop stores both channels first; three
 * windows of the recording are then measured, before the switch, just after it and once the fade
 * is over. The measure recomputes the input from channel and sample index instead of keeping a
 * copy, so the signal must depend on nothing else. The parameter's read-back and the saved state
 * are taken after the run and before the instance is released.
 */
#include "BypassChecks.h"

#include <cmath>

#include "HostParameters.h"
#include "InnerState.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int latency = 96;                  // 2 ms at 48 kHz
// Must stay a multiple of blockSize: the loop tests start == beforeSwitch, and a value it steps
// over would leave the bypasses unswitched for the whole run. 40 blocks are 10240 samples.
constexpr int beforeSwitch = 40 * blockSize; // about 200 ms of de-essing first, switching at a block's start
constexpr int afterSwitch = 48 * 400;
constexpr int fadeStart = 48 * 2;     // the first 2 ms after the switch: the fade has only begun
constexpr int settledFrom = 48 * 250; // from 250 ms after the switch on, the fade is over

struct Case
{
    const char* name;
    bool own;
    bool host;
};

const Case cases[] {
    { "neither bypass: de-essed", false, false },
    { "our Bypass on, the host's off", true, false },
    { "the host's bypass on, ours off", false, true },
    { "both on", true, true },
};

/** A voice-like stand-in the de-esser turns down: a low tone and a strong one in the watched band. */
float input (int channel, std::int64_t n)
{
    const double t = (double) n / rate;
    // The channel number shifts the low tone by one radian, so the two channels differ and an
    // output with its channels swapped would not pass as dry.
    return (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * t + channel)
                    + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 6500.0 * t));
}

/** The largest distance of the output from the input delayed by the latency, over [from, to) of the run. */
float distanceFromDry (const juce::AudioBuffer<float>& out, int from, int to)
{
    float worst = 0.0f;
    // Output before the latency has no input to compare with: i - latency would be negative.
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = juce::jmax (from, latency); i < to; ++i)
            worst = juce::jmax (worst, std::abs (out.getSample (ch, i) - input (ch, i - latency)));
    return worst;
}
} // namespace

namespace BypassChecks
{
void bothBypasses (const PluginSource& source, Report& report)
{
    for (const auto& c : cases)
    {
        const auto name = source.name() + " bypass, " + c.name;
        juce::String error;
        auto instance = source.create (rate, blockSize, error);

        if (instance == nullptr)
        {
            report.check (name, false, error);
            continue;
        }

        instance->prepareToPlay (rate, blockSize);
        HostParameters params (*instance, source.kind());
        auto* hostBypass = instance->getBypassParameter();
        const bool hostIsOurs = source.kind() == PluginFormatKind::vst3;

        // Under VST3 the host's bypass is our own parameter: the cases that switch the host's alone are ours there.
        if (hostIsOurs && c.host)
            continue;

        if (params.missing().isNotEmpty() || hostBypass == nullptr)
        {
            report.check (name, false,
                          "parameters not found: " + params.missing() + (hostBypass == nullptr ? " host bypass" : ""));
            continue;
        }

        const int total = beforeSwitch + afterSwitch;
        juce::AudioBuffer<float> out (2, total);
        juce::AudioBuffer<float> buffer (PluginSource::channelsOf (*instance), blockSize);
        buffer.clear();
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += blockSize)
        {
            if (start == beforeSwitch)
            {
                params.setPlain (HostParameters::bypass(), c.own ? 1.0f : 0.0f);
                // Under VST3 this would write the same parameter again: with ours on and the
                // host's off, the 1 just set would go back to 0.
                if (! hostIsOurs)
                    hostBypass->setValue (c.host ? 1.0f : 0.0f);
            }

            // The run is 29440 samples, exactly 115 blocks, so n is 256 throughout; the minimum
            // keeps the copy into out within bounds if the lengths change.
            const int n = juce::jmin (blockSize, total - start);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, input (ch, start + i));

            // Shares the buffer's memory, so the plug-in works in place and the input has to be
            // written anew for the next block.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            {
                const juce::ScopedLock callback (instance->getCallbackLock());
                instance->processBlock (view, midi);
            }

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, view, ch, 0, n);
        }

        juce::StringArray problems;
        const bool dry = c.own || c.host;
        const float before = distanceFromDry (out, beforeSwitch - 48 * 50, beforeSwitch);
        // Output carries input from the switch on only one latency later, so this window covers
        // samples 10336 to 10431.
        const float fade = distanceFromDry (out, beforeSwitch + latency, beforeSwitch + latency + fadeStart);
        const float settled = distanceFromDry (out, beforeSwitch + settledFrom, total);

        if (before < 0.02f)
            problems.add ("not de-essing before the switch (" + juce::String (before) + " from dry)");

        if (dry && settled > 1.0e-5f)
            problems.add ("not the latency-aligned dry signal at the end: " + juce::String (settled) + " from dry");

        // With a distance of 0.1 before the switch, anything under 0.05 here counts as a jump,
        // since a fade that has barely begun still leaves mostly processed sound.
        if (dry && fade < 0.5f * before)
            problems.add ("jumped to dry at the switch (" + juce::String (fade) + " from dry in its first 2 ms)");

        if (! dry && settled < 0.02f)
            problems.add ("not de-essed with both bypasses off");

        const float ownSeen = params.plain (HostParameters::bypass());
        if (ownSeen != (c.own ? 1.0f : 0.0f))
            problems.add ("our Bypass reads back " + juce::String (ownSeen) + " in the host");

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        // Just our Bypass may differ from the defaults, so a host bypass that leaked into the
        // saved state would show up here.
        auto expected = HostParameters::defaults();
        expected[(size_t) HostParameters::bypass()] = c.own ? 1.0f : 0.0f;
        if (const auto differences = InnerState::differences (source.kind(), state, expected); differences.isNotEmpty())
            problems.add ("saved state: " + differences);

        report.check (name, problems.isEmpty(),
                      problems.isEmpty()
                          ? "end " + juce::String (settled, 7) + " from dry, first 2 ms " + juce::String (fade, 3)
                          : problems.joinIntoString ("; "));
        instance->releaseResources();
    }
}
} // namespace BypassChecks
