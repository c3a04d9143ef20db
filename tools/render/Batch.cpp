#include "Batch.h"

#include <iostream>
#include <sched.h>

#include "FileRenderer.h"
#include "Interrupt.h"
#include "Progress.h"
#include "Report.h"
#include "Summary.h"
#include "Workers.h"

namespace zuzov::render
{

namespace
{
void printError (const juce::String& file, const juce::String& message)
{
    std::cerr << "zuzov-render: " << (file.isEmpty() ? message : file + ": " + message) << std::endl;
}

RenderSettings settingsFrom (const Options& o)
{
    RenderSettings s;
    s.parameters.values = o.settings;
    s.parameters.listen = o.listen;
    s.block = o.block;
    s.keepLatency = o.keepLatency;
    s.force = o.force;
    s.skipExisting = o.skipExisting;
    s.trace = o.reportDir.isNotEmpty();
    return s;
}

/** Tells once, before the batch, what the options imply and which values the parameters' ranges held (the same for
    every file). */
void noteHeldValues (const Settings& settings, const juce::StringArray& optionNotes, bool quiet)
{
    const auto probe = makeProcessor();
    auto notes = optionNotes;
    notes.addArray (applySettings (*probe, settings));
    if (quiet)
        return;
    for (const auto& note : notes)
        std::cerr << "zuzov-render: note: " << note << std::endl;
}

/** Makes a folder the command line named, unless it is empty or there already. */
bool makeFolder (const juce::String& typed, const juce::File& cwd)
{
    if (typed.isEmpty())
        return true;
    const auto dir = cwd.getChildFile (typed);
    if (dir.isDirectory())
        return true;
    if (dir.exists())
    {
        printError (typed, "is not a folder");
        return false;
    }
    // The workers of a cluster batch start together and all make the same folder: one that another made meanwhile
    // is as good as made.
    if (const auto result = dir.createDirectory(); result.failed() && ! dir.isDirectory())
    {
        printError (typed, "cannot create the folder: " + result.getErrorMessage());
        return false;
    }
    return true;
}

/** The cores this process may use: those a scheduler gave its task (SLURM_CPUS_PER_TASK), else those it may run
    on (its CPU affinity, which a cgroup or taskset narrows), else the machine's. */
int coresGiven()
{
    if (const auto given = processEnvironment ("SLURM_CPUS_PER_TASK").trim();
        given.isNotEmpty() && given.containsOnly ("0123456789") && given.getIntValue() > 0)
        return given.getIntValue();
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) == 0 && CPU_COUNT (&set) > 0)
        return CPU_COUNT (&set);
    return juce::SystemStats::getNumCpus();
}

/** Files rendered at once: as asked, or one per core given; never more than there are files. */
int threadCount (const Options& o, size_t jobs)
{
    const int wanted = o.jobs > 0 ? o.jobs : coresGiven();
    return juce::jlimit (1, std::max (1, (int) jobs), wanted);
}
} // namespace

int runBatch (const Options& options, const ShardChoice& shard)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto settings = settingsFrom (options);
    noteHeldValues (settings.parameters, options.notes, options.quiet);
    if (! makeFolder (options.outDir, cwd) || ! makeFolder (options.reportDir, cwd))
        return 1;

    const auto allJobs = planJobs (options, cwd);
    const auto jobs = shareOf (allJobs, shard.shard);
    if (shard.shard.n > 1 && ! options.quiet)
        std::cerr << "zuzov-render: note: share " << shard.shard.k << " of " << shard.shard.n
                  << (shard.fromSlurm ? " (from Slurm's array variables)" : "") << ": " << jobs.size() << " of "
                  << allJobs.size() << " files" << std::endl;
    std::optional<Report> report;
    if (settings.trace)
    {
        report.emplace (cwd.getChildFile (options.reportDir), options.reportDir, allJobs, jobs, shard.shard,
                        options.force, options.skipExisting);
        if (const auto problem = report->problem(); problem.isNotEmpty())
        {
            printError ({}, problem);
            return 1;
        }
    }

    Progress progress (options.quiet);
    int failed = 0;
    bool reportFailed = false;
    {
        Workers workers (jobs, settings, threadCount (options, jobs.size()), interrupted());
        // Outcomes are told in the inputs' order, whichever thread finishes first.
        for (size_t shown = 0; shown < jobs.size() && ! workers.abandoned (shown);)
        {
            auto outcome = workers.outcome (shown, 100);
            if (! outcome.has_value())
            {
                // Between one file and the next nothing runs: the bar waits for the next rather than going blank.
                if (const auto [label, fraction] = workers.progress(); label.isNotEmpty())
                    progress.draw (label, fraction);
                continue;
            }
            const auto& job = jobs[shown++];
            // Each output reaches the disk here, in the inputs' order, while the workers render the next files; a
            // batch that is interrupted still puts in place every file that was rendered whole.
            commitOutput (job, *outcome, options.force);
            progress.clear();
            if (! outcome->ok)
            {
                ++failed;
                printError (outcome->failedFile, outcome->error);
            }
            else if (outcome->skipped && ! options.quiet)
                std::cout << job.inputName << " -> " << job.outputName << ": skipped, already rendered" << std::endl;
            else if (! options.quiet)
                std::cout << summaryLine (job, outcome->report, settings) << std::endl;
            if (report.has_value())
                if (const auto problem = report->add (job, *outcome); problem.isNotEmpty())
                {
                    printError ({}, problem);
                    reportFailed = true;
                }
        }
        progress.clear();
    }

    // The table is written even after an interrupt: it holds the files that were finished.
    if (report.has_value())
        if (const auto problem = report->finish(); problem.isNotEmpty())
        {
            printError ({}, problem);
            reportFailed = true;
        }
    if (interrupted().load())
        return interruptedStatus();
    if (failed > 0 && jobs.size() > 1)
        printError ({}, juce::String (failed) + " of " + juce::String ((int) jobs.size()) + " files failed");
    return failed > 0 || reportFailed ? 1 : 0;
}

} // namespace zuzov::render
