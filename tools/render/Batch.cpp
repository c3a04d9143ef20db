#include "Batch.h"

#include <iostream>

#include "FileRenderer.h"
#include "Interrupt.h"
#include "Progress.h"
#include "Summary.h"
#include "ry/shell/ShellProcessor.h"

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
    s.parameters.freq = o.freq;
    s.parameters.thr = o.thr;
    s.parameters.range = o.range;
    s.parameters.bypass = o.bypass;
    s.block = o.block;
    s.keepLatency = o.keepLatency;
    s.force = o.force;
    return s;
}

/** Tells once, before the batch, which values the parameters' ranges held (the same for every file). */
void noteHeldValues (const Settings& settings, bool quiet)
{
    ry::ShellProcessor probe;
    const auto notes = applySettings (probe, settings);
    if (quiet)
        return;
    for (const auto& note : notes)
        std::cerr << "zuzov-render: note: " << note << std::endl;
}

bool makeOutDir (const Options& o, const juce::File& cwd)
{
    if (o.outDir.isEmpty())
        return true;
    const auto dir = cwd.getChildFile (o.outDir);
    if (dir.isDirectory())
        return true;
    if (dir.exists())
    {
        printError (o.outDir, "is not a folder");
        return false;
    }
    if (const auto result = dir.createDirectory(); result.failed())
    {
        printError (o.outDir, "cannot create the folder: " + result.getErrorMessage());
        return false;
    }
    return true;
}
} // namespace

int runBatch (const Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto settings = settingsFrom (options);
    noteHeldValues (settings.parameters, options.quiet);
    if (! makeOutDir (options, cwd))
        return 1;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Progress progress (options.quiet);
    const auto jobs = planJobs (options, cwd);
    int failed = 0;

    for (const auto& job : jobs)
    {
        progress.begin (job.inputName);
        const auto outcome = renderFile (
            job, settings, formats, [&] (double f) { progress.update (f); }, interrupted());
        progress.clear();

        if (! outcome.ok)
        {
            ++failed;
            printError (outcome.failedFile, outcome.error);
        }
        else if (! options.quiet)
            std::cout << summaryLine (job, outcome.report, settings) << std::endl;

        if (interrupted().load())
            return 130;
    }

    if (failed > 0 && jobs.size() > 1)
        printError ({}, juce::String (failed) + " of " + juce::String ((int) jobs.size()) + " files failed");
    return failed > 0 ? 1 : 0;
}

} // namespace zuzov::render
