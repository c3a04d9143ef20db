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
    /** Plots are named over the whole batch, so that the shares' plots never clash in one folder; the table holds
        `share`'s rows. With keepEarlierRows (--skip-existing) this share's files there are replaced, and a skipped
        file's row is carried over from the table already there. */
    Report (const juce::File& folder, const juce::String& typedFolder, const std::vector<Job>& allJobs,
            const std::vector<Job>& share, const Shard& shard, bool force, bool keepEarlierRows);

    /** Why the report cannot be written (a file in the way), or an empty string. */
    juce::String problem() const;

    /** Writes one finished job's plot and keeps its row; a problem writing the plot, or an empty string. */
    juce::String add (const Job& job, const RenderOutcome& outcome);

    /** Writes report.csv; a problem, or an empty string. */
    juce::String finish();

    static constexpr const char* tableName = "report.csv";

    /** The table's name: report.csv, or for one share of several "report-K-of-N.csv" (K padded to N's width). */
    static juce::String tableNameFor (const Shard& shard);

    /** The table's header cells. */
    static juce::StringArray columns();

private:
    juce::String shown (const juce::String& name) const; // a file in the folder as the user named the folder
    void readEarlierRows();

    juce::File folder;
    juce::String typedFolder;
    juce::String table;
    bool force;
    std::vector<juce::String> plotNames; // per job of the whole batch, by position
    std::vector<size_t> sharePositions;
    std::vector<juce::StringArray> earlierRows;
    std::vector<juce::StringArray> rows;
};

} // namespace zuzov::render
