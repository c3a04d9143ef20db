/*
 * Drives saved state through plug-in instances, using one table of parameter sets. For each row
 * stateWith prepares an instance, sets the values as a host would, processes and saves the bytes.
 * roundTrip gives those bytes to a fresh instance and compares what it saves and shows, while
 * restoreWhileRunning feeds them in rotation to one instance that is processing on another thread.
 * After a change or a restore, settle has to run before the state is read, because values take
 * effect while processing.
 */
#include "StateChecks.h"

#include <atomic>

#include "AudioThread.h"
#include "AudioThreadProbe.h"
#include "HostParameters.h"
#include "InnerState.h"
#include "OutputCheck.h"
#include "TestSignal.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int restores = 120;
constexpr int warmUpBlocks = 20;

using Values = HostParameters::Values;

// With setValues false the parameters are left untouched and values is ignored; the expectation
// then comes from HostParameters::defaults().
struct Case
{
    const char* name;
    bool setValues;
    Values values;
};

// The fractional values 3170.5, -31.25 and 17.5 are exact in binary floating point, so the table
// adds no rounding of its own to the comparisons.
const Case cases[] {
    { "defaults", false, {} },
    { "values inside the ranges", true, { 3170.5f, -31.25f, 17.5f, 0.0f } },
    { "lower ends, bypassed", true, { 2000.0f, -60.0f, 0.0f, 1.0f } },
    { "upper ends", true, { 12000.0f, 0.0f, 24.0f, 0.0f } },
};

/** Processes a few blocks of the test signal on the calling thread, so that values and restores take effect. */
void settle (juce::AudioPluginInstance& instance, int blocks = 1)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Made anew on each call, so every settle feeds the same samples from position 0.
    TestSignal signal (rate);

    for (int i = 0; i < blocks; ++i)
    {
        signal.fill (buffer, blockSize);
        instance.processBlock (buffer, midi);
    }
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock bytes;
    instance.getStateInformation (bytes);
    return bytes;
}

std::unique_ptr<juce::AudioPluginInstance> prepared (const PluginSource& source, juce::String& error)
{
    auto instance = source.create (rate, blockSize, error);

    if (instance != nullptr)
        instance->prepareToPlay (rate, blockSize);

    return instance;
}

/** An instance's state bytes after setting the values through the host. */
juce::MemoryBlock stateWith (const PluginSource& source, const Case& c, juce::String& error)
{
    auto instance = prepared (source, error);

    if (instance == nullptr)
        return {};

    if (c.setValues)
    {
        HostParameters params (*instance, source.kind());

        for (int i = 0; i < HostParameters::count; ++i)
            params.setPlain (i, c.values[(size_t) i]);
    }

    settle (*instance, 2);
    return stateOf (*instance);
}

// Meant for blocks already known to differ: when one is a prefix of the other, no byte in the
// common length differs and the sizes are reported instead.
juce::String firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto n = juce::jmin (a.getSize(), b.getSize());

    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return "first difference at byte " + juce::String ((juce::int64) i) + " of "
                   + juce::String ((juce::int64) a.getSize());

    return "sizes " + juce::String ((juce::int64) a.getSize()) + " and " + juce::String ((juce::int64) b.getSize());
}
} // namespace

namespace StateChecks
{
void roundTrip (const PluginSource& source, Report& report)
{
    for (const auto& c : cases)
    {
        const auto name = source.name() + " state round trip, " + c.name;
        juce::String error;
        const auto saved = stateWith (source, c, error);
        auto fresh = prepared (source, error);

        if (saved.isEmpty() || fresh == nullptr)
        {
            report.check (name, false, error);
            continue;
        }

        fresh->setStateInformation (saved.getData(), (int) saved.getSize());
        settle (*fresh);
        const auto again = stateOf (*fresh);

        const auto& expected = c.setValues ? c.values : HostParameters::defaults();
        // Equal bytes alone would also result if the set values had been ignored and both
        // instances saved their defaults, so the saved values are compared with the table as well.
        const auto values = InnerState::differences (source.kind(), again, expected);
        const bool exact = again == saved;

        // The host's own view of the parameters follows the restore: LV2 hosts learn the restored values from the
        // plug-in's messages of the next block (the block settle ran), VST3 hosts from the controller at once.
        HostParameters params (*fresh, source.kind());
        juce::String shown;
        for (int i = 0; i < HostParameters::count; ++i)
            if (! HostParameters::samePlain (i, params.plain (i), expected[(size_t) i]))
                shown << " " << HostParameters::specs()[(size_t) i].id << "=" << params.plain (i);

        report.check (name + ", and the host shows the restored values", exact && values.isEmpty() && shown.isEmpty(),
                      (exact ? juce::String() : firstDifference (saved, again) + "; ") + values
                          + (shown.isEmpty() ? juce::String() : "; the host shows" + shown));
    }
}

void restoreWhileRunning (const PluginSource& source, Report& report)
{
    const auto name = source.name() + " setStateInformation on the message thread while audio runs";
    juce::String error;
    std::vector<juce::MemoryBlock> states;

    for (const auto& c : cases)
        states.push_back (stateWith (source, c, error));

    auto instance = prepared (source, error);

    if (instance == nullptr || error.isNotEmpty())
    {
        report.check (name, false, error);
        return;
    }

    // stop and restored are used by both threads at once and so are atomic; blocks, counts and
    // output are written by the audio thread and read here only after runOnAudioThread has
    // returned.
    std::atomic<bool> stop { false };
    std::atomic<int> restored { 0 };
    std::int64_t blocks = 0;
    probe::Counts counts;
    OutputCheck output;

    runOnAudioThread (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            TestSignal signal (rate);

            // Keeps going until every restore is done, and at least through the warm-up.
            while (! stop || blocks < warmUpBlocks)
            {
                signal.fill (buffer, blockSize);
                {
                    // Taken before arming and released after disarming, so the host's own callback
                    // lock does not enter the counts.
                    const juce::ScopedLock callback (instance->getCallbackLock());

                    // The first 20 blocks (20 * 256 / 48000, about 107 ms) run unarmed, which
                    // keeps first-use allocations out of the counts.
                    if (blocks >= warmUpBlocks)
                        probe::arm();

                    instance->processBlock (buffer, midi);
                    probe::disarm();
                }
                output.scan (buffer, blockSize);
                ++blocks;
            }

            counts = probe::take();
        },
        [&]
        {
            // Indexed before the increment below, so the first restore takes state 0 and the sixth
            // wraps round to state 1.
            const auto& state = states[(size_t) restored.load() % states.size()];
            instance->setStateInformation (state.getData(), (int) state.getSize());
            // Becomes true at the 120th restore; the false returned then ends the series, and the
            // audio loop leaves once it is past its warm-up.
            stop = ++restored >= restores;
            return ! stop;
        });

    settle (*instance);
    // The last restore has index 119, and 119 % 4 = 3 selects "upper ends". That row differs from
    // the defaults and from the row before it, so a lost final restore shows in the comparison.
    const auto& last = states[(size_t) (restores - 1) % states.size()];
    const bool lastKept = stateOf (*instance) == last;

    juce::StringArray problems;

    if (output.badSamples() > 0)
        problems.add (juce::String (output.badSamples()) + " bad output samples, first: " + output.firstBad());

    if (! lastKept)
        problems.add ("the state saved afterwards is not the last one restored");

    // Attribution rests on the ranges given to probe::setOwnCode and probe::setPluginCode, which
    // must be set before this check runs; with no ranges these counts stay 0.
    if (probe::available() && (counts.ownHeapCalls != 0 || counts.ownLocks != 0))
        problems.add (juce::String (counts.ownHeapCalls) + " heap calls and " + juce::String (counts.ownLocks)
                      + " locks in our processBlock");

    // A heap call made by our code inside the binary counts in both fields, so the difference is
    // the wrapper's share: 3 in the plug-in with 1 of them ours leaves 2. The wrapper's locks are
    // only reported in the note, since it takes its processing lock on each block.
    if (probe::available() && counts.pluginHeapCalls != counts.ownHeapCalls)
        problems.add (juce::String (counts.pluginHeapCalls - counts.ownHeapCalls)
                      + " heap calls in the plug-in's framework wrapper");

    report.check (name, problems.isEmpty(), problems.joinIntoString ("; "));
    report.note (juce::String (restored.load()) + " restores during " + juce::String (blocks)
                 + " blocks; on the audio thread " + juce::String (counts.heapCalls) + " heap calls and "
                 + juce::String (counts.locks) + " locks in all, framework wrappers included");
}
} // namespace StateChecks
