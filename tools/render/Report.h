#pragma once

#include <vector>

#include "FileRenderer.h"

namespace zuzov::render
{

/** The --report folder: a PNG plot per rendered file (ReportPlot) and report.csv with a row per file of the batch,
    failed ones with their reason. Plots are named after the outputs ("voice.png"; a second "voice" in the batch gets
    "voice-2.png"). Existing files there are replaced only with --force, and the check is made before anything is
    rendered. Everything is written through a temporary file and renamed, like the outputs.

    Threads: the batch thread only. */
class Report
{
public:
    Report (const juce::File& folder, const juce::String& typedFolder, const std::vector<Job>& jobs, bool force);

    /** Why the report cannot be written (a file in the way), or an empty string. */
    juce::String problem() const;

    /** Writes one finished job's plot and keeps its row; a problem writing the plot, or an empty string. */
    juce::String add (const Job& job, const RenderOutcome& outcome);

    /** Writes report.csv; a problem, or an empty string. */
    juce::String finish();

    static constexpr const char* tableName = "report.csv";

private:
    juce::String shown (const juce::String& name) const; // a file in the folder as the user named the folder

    juce::File folder;
    juce::String typedFolder;
    bool force;
    std::vector<juce::String> plotNames; // per job
    size_t added = 0;
    juce::StringArray rows;
};

} // namespace zuzov::render
