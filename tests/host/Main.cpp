// The host-level suite: loads the built VST3 and LV2 bundles through JUCE's plug-in hosting, headless, and runs
// them as a careful host would. Usage: zuzov-host-suite --vst3 BUNDLE --lv2 BUNDLE [--vst3-presets DIR]
// [--only matrix|state|parameters|bypass|presets]; the factory presets are checked when their VST3 folder is given.
// Ends with "N passed, N failed" and exits non-zero when anything failed.

#include <iostream>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "AudioThreadProbe.h"
#include "BypassChecks.h"
#include "HostParameters.h"
#include "KindChecks.h"
#include "MatrixCell.h"
#include "MatrixTable.h"
#include "PluginBinaries.h"
#include "PluginSource.h"
#include "PresetChecks.h"
#include "ProbeChecks.h"
#include "Report.h"
#include "StateChecks.h"

namespace
{
constexpr double sampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int blockSizes[] { 1, 17, 64, 512, 4096 };
constexpr int oversizePrepared = 512; // the extra column: blocks twice the prepared size

// One format's bundle as opened for the whole run. A null keeper means the bundle could not be
// used, and main then skips its checks; the source may be null as well.
struct Opened
{
    std::unique_ptr<PluginSource> source;
    std::unique_ptr<juce::AudioPluginInstance> keeper; // keeps the binary loaded at one address for the probe
    PluginBinaries binaries;
};

// Loads a bundle, makes the instance that stays alive, and finds the plug-in's code in memory. On
// failure it returns early, after reporting it, so the suite can still go on with the other
// format.
Opened open (PluginFormatKind kind, const juce::File& bundle, Report& report)
{
    Opened opened;
    juce::String error;
    opened.source = PluginSource::open (kind, bundle, error);

    if (opened.source != nullptr)
        opened.keeper = opened.source->create (48000.0, 512, error);

    const auto name = juce::String (kind == PluginFormatKind::vst3 ? "VST3" : "LV2");
    report.check (name + " bundle loads and instantiates through JUCE's hosting", opened.keeper != nullptr, error);

    if (opened.keeper == nullptr)
        return opened;

    // This comes after the instance is created, because the binary must be in memory before its
    // code can be found there.
    opened.binaries = PluginBinaries::loadedFrom (bundle);
    const auto processBlock = opened.binaries.functions (PluginBinaries::processBlock);
    // An empty list of ranges fails here: without them, no call could be attributed to our
    // processBlock, and counts of zero would prove nothing.
    report.check (name + " binary in use is the built one, with our processBlock located in it",
                  ! opened.binaries.paths().isEmpty() && ! processBlock.empty(),
                  opened.binaries.paths().joinIntoString (", ") + " (" + juce::String ((int) processBlock.size())
                      + " code ranges)");

    if (probe::available())
        ProbeChecks::attribution (*opened.source, opened.binaries, report);

    // The host's view of our defaults, through each format's own normalisation.
    HostParameters params (*opened.keeper, kind);
    juce::String seen;
    bool plainDefaults = params.missing().isEmpty();

    for (int i = 0; i < HostParameters::count; ++i)
    {
        seen << HostParameters::specs()[(size_t) i].id << "=" << params.plain (i) << " ";
        // A missing parameter reads as NaN and so fails the comparison. The loop still runs to its
        // end after a mismatch, so that the report shows all the values.
        plainDefaults = plainDefaults
                        && HostParameters::samePlain (i, params.plain (i), HostParameters::defaults()[(size_t) i]);
    }

    report.check (name + " parameters found by id, with the settings table's plain defaults", plainDefaults,
                  params.missing().isEmpty() ? seen : "missing: " + params.missing());
    return opened;
}

// Runs every sample rate with every block size, 30 cells per format, and for LV2 one oversized
// cell more at each rate, which makes 36. Each cell gives a line in the report and an entry in the
// table, and its call counts are added to the totals for the notes at the end.
void runMatrix (const PluginSource& source, Report& report, MatrixTable& table)
{
    probe::Counts wrapper, host;
    std::int64_t blocks = 0;

    auto runCell = [&] (const MatrixCell& cell, const juce::String& column)
    {
        const auto outcome = cell.run (source);
        // The counts are nested: all calls on the audio thread, those from the plug-in's binary,
        // and those from our processBlock. The differences separate the layers: with 10 heap calls
        // in all, 6 in the plug-in and 1 in processBlock, 5 go to the wrapper and 4 to the host.
        wrapper.heapCalls += outcome.counts.pluginHeapCalls - outcome.counts.ownHeapCalls;
        wrapper.locks += outcome.counts.pluginLocks - outcome.counts.ownLocks;
        host.heapCalls += outcome.counts.heapCalls - outcome.counts.pluginHeapCalls;
        host.locks += outcome.counts.locks - outcome.counts.pluginLocks;
        blocks += outcome.blocks;
        const bool passed = outcome.problems.isEmpty();
        table.add (source.name(), cell.sampleRate, column, passed ? MatrixTable::passed : MatrixTable::failed);

        const auto name = source.name() + " " + juce::String ((int) cell.sampleRate) + " Hz, blocks of "
                          + juce::String (cell.blockSize) + " (prepared " + juce::String (cell.preparedSize) + ")";
        const auto detail = passed ? "latency " + juce::String (outcome.latency) + ", " + juce::String (outcome.blocks)
                                         + " blocks, audio thread in all: " + juce::String (outcome.counts.heapCalls)
                                         + " heap calls, " + juce::String (outcome.counts.locks) + " locks"
                                   : outcome.problems.joinIntoString ("; ");
        report.check (name, passed, detail);

        // 96 samples at 48 kHz are 2 ms. The comparison with 48000.0 is exact because the rate
        // comes unchanged from the table above.
        if (cell.sampleRate == 48000.0 && cell.blockSize == 512)
            report.check (source.name() + " reports 96 samples of latency to the host at 48 kHz", outcome.latency == 96,
                          juce::String (outcome.latency));
    };

    const auto oversize = "2x" + juce::String (oversizePrepared);

    for (double rate : sampleRates)
    {
        for (int block : blockSizes)
            runCell ({ rate, block, block }, juce::String (block));

        // The skipped cell is still entered, so the table shows it as not run instead of leaving a
        // gap.
        if (source.kind() == PluginFormatKind::vst3)
            table.add (source.name(), rate, oversize, MatrixTable::notRun);
        else
            runCell ({ rate, oversizePrepared, 2 * oversizePrepared }, oversize);
    }

    // Averages over the blocks of all cells: 30 heap calls in 12 blocks read as 2.50. It holds the
    // block total by reference and must be called after the loop.
    const auto perBlock = [&blocks] (const probe::Counts& counts)
    {
        return juce::String ((double) counts.heapCalls / (double) blocks, 2) + " heap calls, "
               + juce::String ((double) counts.locks / (double) blocks, 2) + " locks";
    };

    // These averages are noted, not checked: they describe the framework's code around ours.
    if (probe::available())
    {
        report.note (source.name()
                     + " audio thread in the plug-in outside our processBlock (the framework's wrapper), "
                       "per block: "
                     + perBlock (wrapper));
        report.note (source.name()
                     + " audio thread in the host's own code (the framework's hosting), per block: " + perBlock (host));
    }

    // VST3 forbids blocks beyond the prepared maximum, and JUCE 7.0.5's VST3 wrapper copies each block into scratch
    // buffers sized when processing is set up: a longer block overruns them before our code runs (heap corruption).
    if (source.kind() == PluginFormatKind::vst3)
        report.note ("VST3 blocks twice the prepared size are not run: the format forbids them and the framework's "
                     "wrapper overruns its buffers on them");
}

// Gives an empty File when the flag is absent or is the last argument. A relative path is resolved
// against the working directory, and an absolute one is kept as it is.
juce::File argument (const juce::StringArray& args, const juce::String& flag)
{
    const int i = args.indexOf (flag);
    return i >= 0 && i + 1 < args.size() ? juce::File::getCurrentWorkingDirectory().getChildFile (args[i + 1])
                                         : juce::File();
}
} // namespace

int main (int argc, char* argv[])
{
    // Sets up JUCE's message handling, which plug-in hosting relies on. It is declared first so
    // that it is destroyed last, after the instances held in formats.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto vst3 = argument (args, "--vst3");
    const auto lv2 = argument (args, "--lv2");
    const auto vst3Presets = argument (args, "--vst3-presets");
    // With --only as the last argument, the index is past the end and StringArray gives an empty
    // string, so every group runs, as without the flag. A name that matches no group runs none of
    // them, but the bundles are still opened and checked.
    const auto only = args.indexOf ("--only") >= 0 ? args[args.indexOf ("--only") + 1] : juce::String();
    const auto wanted = [&only] (const char* group) { return only.isEmpty() || only == group; };

    if (vst3 == juce::File() || lv2 == juce::File())
    {
        std::cerr << "usage: zuzov-host-suite --vst3 BUNDLE --lv2 BUNDLE (absolute paths)" << std::endl;
        // 2 tells a wrong call apart from failed checks, which end with 1.
        return 2;
    }

    Report report;
    MatrixTable table;
    // The counting itself is tested before any result that depends on it.
    if (probe::available())
        ProbeChecks::counting (report);
    else
        report.note ("allocation and lock counting is left out of sanitizer builds");

    // Both bundles are opened before any group runs, and their keepers live until main returns, so
    // the code ranges collected below stay valid throughout.
    std::vector<Opened> formats;
    formats.push_back (open (PluginFormatKind::vst3, vst3, report));
    formats.push_back (open (PluginFormatKind::lv2, lv2, report));

    std::vector<probe::CodeRange> ownCode, pluginCode;

    // The ranges of both formats go into one pair of lists, so calls are attributed correctly
    // whichever binary is running.
    for (const auto& f : formats)
    {
        const auto ranges = f.binaries.functions (PluginBinaries::processBlock);
        ownCode.insert (ownCode.end(), ranges.begin(), ranges.end());
        const auto code = f.binaries.code();
        pluginCode.insert (pluginCode.end(), code.begin(), code.end());
    }

    // This must come before the matrix: runMatrix subtracts counts that are sorted by these
    // ranges.
    probe::setOwnCode (ownCode);
    probe::setPluginCode (pluginCode);

    for (const auto& f : formats)
    {
        // The failed load was already reported by open(), so skipping the format here still leaves
        // the run failed.
        if (f.keeper == nullptr)
            continue;

        if (wanted ("matrix"))
            runMatrix (*f.source, report, table);

        if (wanted ("state"))
        {
            StateChecks::roundTrip (*f.source, report);
            StateChecks::restoreWhileRunning (*f.source, report);
        }

        if (wanted ("parameters"))
            KindChecks::asHostsSee (*f.source, report);

        if (wanted ("bypass"))
            BypassChecks::bothBypasses (*f.source, report);

        if (wanted ("presets"))
            PresetChecks::programNames (*f.source, report);

        // Runs for both formats: the same folder of VST3 presets is also passed with the LV2
        // source.
        if (wanted ("presets") && vst3Presets != juce::File())
            PresetChecks::loadEach (*f.source, vst3Presets, report);
    }

    // Without the matrix group, the table has no entries to print.
    if (wanted ("matrix"))
        table.print();
    report.printSummary();
    return report.failed() == 0 ? 0 : 1;
}
