/*
 * Tries the probe on events known to happen, so that a zero from it means something. The first
 * check arms the calling thread around one malloc, one free and one lock and expects exactly those
 * counts. The second processes blocks of a real plug-in instance on the audio thread and expects
 * the locks to be attributed to a wrapper function whose address ranges were registered
 * beforehand. The armed flag and the counters belong to a thread, so arm, disarm and take must run
 * on the thread that does the work.
 */
#include "ProbeChecks.h"

#include <cstdlib>

#include "AudioThread.h"
#include "AudioThreadProbe.h"

namespace
{
// The wrapper function that takes the processing lock: JuceVST3Component::processAudio<float> and
// lv2_client::LV2PluginInstance::run.
const char* wrapperFunction (PluginFormatKind kind)
{
    return kind == PluginFormatKind::vst3
               ? "_ZN4juce17JuceVST3Component12processAudioIfEEvRN9Steinberg3Vst11ProcessDataE"
               : "_ZN4juce10lv2_client17LV2PluginInstance3runEj";
}
} // namespace

namespace ProbeChecks
{
void counting (Report& report)
{
    // Calling through a volatile pointer keeps the compiler from dropping the otherwise unused
    // malloc and free pair, which would leave heapCalls at 0 instead of 2.
    void* (*volatile allocate) (size_t) = std::malloc;
    juce::CriticalSection lock;

    probe::arm();
    std::free (allocate (16));
    // Only the enter counts: the probe hooks no unlock function, so the pair gives 1 lock.
    lock.enter();
    lock.exit();
    probe::disarm();

    const auto counts = probe::take();
    report.check ("the probe counts heap calls and locks on an armed thread",
                  counts.heapCalls == 2 && counts.locks == 1,
                  juce::String (counts.heapCalls) + " heap calls, " + juce::String (counts.locks) + " locks");
}

void attribution (const PluginSource& source, const PluginBinaries& binaries, Report& report)
{
    constexpr int blocks = 8;
    const auto name = source.name()
                      + " probe attributes the wrapper's processing lock to the wrapper's function and binary";
    juce::String error;
    auto instance = source.create (48000.0, 512, error);
    const auto ranges = binaries.functions (wrapperFunction (source.kind()));

    if (instance == nullptr || ranges.empty())
    {
        report.check (name, false, instance == nullptr ? error : "function not found");
        return;
    }

    probe::setOwnCode (ranges);
    probe::setPluginCode (binaries.code());
    instance->prepareToPlay (48000.0, 512);
    probe::Counts counts;

    runOnAudioThread (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            buffer.clear();

            for (int i = 0; i < blocks; ++i)
            {
                probe::arm();
                instance->processBlock (buffer, midi);
                probe::disarm();
            }

            // Taken on this thread because the counters are thread-local; the caller of
            // runOnAudioThread would read its own.
            counts = probe::take();
        });

    // The ranges are global to the probe, so they are emptied to keep later checks from
    // attributing events to this function.
    probe::setOwnCode ({});
    probe::setPluginCode ({});
    // The function lies in the plug-in's binary, so whatever is counted in it is counted in the binary too.
    report.check (name, counts.ownLocks >= blocks && counts.pluginLocks >= counts.ownLocks,
                  juce::String (counts.ownLocks) + " of " + juce::String (counts.locks) + " locks in "
                      + juce::String (blocks) + " blocks, " + juce::String (counts.pluginLocks)
                      + " in the plug-in's binary");
}
} // namespace ProbeChecks
