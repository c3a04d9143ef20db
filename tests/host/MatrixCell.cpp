/*
 * Drives one plug-in instance as a host would and turns what it observes into a list of problems.
 * The calling thread creates and prepares the instance, an audio thread feeds it signal blocks
 * while parameters move, and the calling thread then judges latency, output, probe counts and
 * saved state. The random values for the end are drawn first, set after the counted blocks and
 * delivered by one more block, so the saved state can be compared with them.
 */
#include "MatrixCell.h"

#include <cmath>

#include "AudioThread.h"
#include "HostParameters.h"
#include "InnerState.h"
#include "OutputCheck.h"
#include "TestSignal.h"

namespace
{
constexpr double minimumSeconds = 0.5;
constexpr int minimumBlocks = 12;
constexpr double warmUpSeconds = 0.05;
constexpr int warmUpBlocks = 4;
constexpr double automationSeconds = 0.005; // one parameter moves every 5 ms
constexpr double bypassSeconds = 0.15;      // the bypass flips every 150 ms
constexpr juce::uint32 latencyWaitMilliseconds = 2000;

// nextFloat() stays below 1, so a continuous value runs from min up to about max; a toggle gets
// exactly 0 or 1.
float randomPlain (juce::Random& rng, int index)
{
    const auto& spec = HostParameters::specs()[(size_t) index];

    if (spec.toggle)
        return rng.nextBool() ? 1.0f : 0.0f;

    return spec.min + (spec.max - spec.min) * rng.nextFloat();
}

// At 44.1 kHz this rounds 88.2 to 88, so latencyOk() takes 87 to 89.
int expectedLatency (double sampleRate)
{
    return (int) std::lround (0.002 * sampleRate);
}

bool latencyOk (double sampleRate, int latency)
{
    // 96 at 48 kHz exactly; elsewhere 2 ms give or take the rounding of a sample.
    return sampleRate == 48000.0 ? latency == 96 : std::abs (latency - expectedLatency (sampleRate)) <= 1;
}

/** The latency the host ends up with. VST3 passes the plug-in's report on through both sides' message loops, so
    the host may learn it some time after prepareToPlay: a host keeps its loop turning, and so does this, for a
    while. */
int reportedLatency (juce::AudioPluginInstance& instance, double sampleRate)
{
    const auto deadline = juce::Time::getMillisecondCounter() + latencyWaitMilliseconds;

    // Stops at the first acceptable value, so only a wrong or late report costs the full wait; the
    // caller judges the returned number again.
    while (! latencyOk (sampleRate, instance.getLatencySamples()) && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return instance.getLatencySamples();
}

void checkProbe (const probe::Counts& counts, juce::StringArray& problems)
{
    // Without a working probe the counts prove nothing, so they raise no problem.
    if (! probe::available())
        return;

    if (counts.ownHeapCalls != 0)
        problems.add (juce::String (counts.ownHeapCalls) + " heap calls in our processBlock");

    // The framework's wrapper runs in our binary on the same thread: what it allocates, the plug-in allocates.
    if (const auto wrapper = counts.pluginHeapCalls - counts.ownHeapCalls; wrapper != 0)
        problems.add (juce::String (wrapper) + " heap calls in the plug-in's framework wrapper");

    if (counts.ownLocks != 0)
        problems.add (juce::String (counts.ownLocks) + " locks in our processBlock");
}

} // namespace

MatrixCell::Outcome MatrixCell::run (const PluginSource& source) const
{
    Outcome out;
    juce::String error;
    auto instance = source.create (sampleRate, preparedSize, error);

    if (instance == nullptr)
    {
        out.problems.add ("no instance: " + error);
        return out;
    }

    instance->prepareToPlay (sampleRate, preparedSize);
    HostParameters params (*instance, source.kind());

    if (params.missing().isNotEmpty())
        out.problems.add ("parameters not found: " + params.missing());

    // The longer of the two minimums wins. At 48 kHz with 512 samples, 24000 / 512 rounds up to 47
    // blocks; with 8192 it would be 3, so 12 run instead.
    const auto blocks = (std::int64_t) juce::jmax ((double) minimumBlocks,
                                                   std::ceil (minimumSeconds * sampleRate / blockSize));
    const auto warmUp = (std::int64_t) juce::jmax ((double) warmUpBlocks,
                                                   std::ceil (warmUpSeconds * sampleRate / blockSize));
    // The cast drops the fraction and jmax keeps the interval at 1 or more, since it is a divisor
    // below. At 48 kHz, 512 samples give 0.47, hence every block, and 32 samples give 7.5, hence
    // every 7th.
    const auto automateEvery = (std::int64_t) juce::jmax (1.0, automationSeconds * sampleRate / blockSize);
    const auto bypassEvery = (std::int64_t) juce::jmax (1.0, bypassSeconds * sampleRate / blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    TestSignal signal (sampleRate);
    OutputCheck output;
    // Seeded from the rate and block size, so a cell draws the same values on every run and a
    // failure can be repeated.
    juce::Random rng ((juce::int64) sampleRate * 10007 + blockSize);
    HostParameters::Values finalValues {};

    for (int i = 0; i < HostParameters::count; ++i)
        finalValues[(size_t) i] = randomPlain (rng, i);

    runOnAudioThread (
        [&]
        {
            for (std::int64_t b = 0; b < blocks; ++b)
            {
                if (b % automateEvery == 0)
                {
                    const int index = rng.nextInt (HostParameters::bypass); // the continuous ones
                    params.setPlain (index, randomPlain (rng, index));
                }

                // Fires on the last block of each interval, so with an interval of 14 the first
                // flip comes at block 13 and not at the start.
                if (b % bypassEvery == bypassEvery - 1)
                    params.setPlain (HostParameters::bypass,
                                     params.plain (HostParameters::bypass) > 0.5f ? 0.0f : 1.0f);

                signal.fill (buffer, blockSize);
                midi.clear();

                {
                    // The probe is armed after the lock is taken and disarmed before it is
                    // released, which keeps this host's own locking out of the counts.
                    const juce::ScopedLock callback (instance->getCallbackLock());

                    if (b >= warmUp)
                        probe::arm();

                    instance->processBlock (buffer, midi);
                    probe::disarm();
                }

                output.scan (buffer, blockSize);
            }

            // Taken before the final values are set, so out.counts covers only the loop's armed
            // blocks.
            out.counts = probe::take();

            // The last values the host sets, as automation from this thread; the next block delivers them.
            for (int i = 0; i < HostParameters::count; ++i)
                params.setPlain (i, finalValues[(size_t) i]);

            signal.fill (buffer, blockSize);
            {
                const juce::ScopedLock callback (instance->getCallbackLock());
                instance->processBlock (buffer, midi);
            }
            output.scan (buffer, blockSize);
        });

    out.blocks = blocks;
    out.latency = reportedLatency (*instance, sampleRate);

    if (output.badSamples() > 0)
        out.problems.add (juce::String (output.badSamples()) + " bad output samples, first: " + output.firstBad());

    if (! (output.energy() > 0.0))
        out.problems.add ("the output was silent");

    if (! latencyOk (sampleRate, out.latency))
        out.problems.add ("latency " + juce::String (out.latency) + ", expected "
                          + juce::String (expectedLatency (sampleRate)));

    checkProbe (out.counts, out.problems);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    const auto values = InnerState::differences (source.kind(), state, finalValues);

    if (values.isNotEmpty())
        out.problems.add ("the last automated values did not all arrive: " + values);

    instance->releaseResources();
    return out;
}
