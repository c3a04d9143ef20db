// The report folder's files. Plots are drawn here, on the batch thread, as each file's outcome comes in: fonts and
// their caches are then only ever touched by one thread.

#include "Report.h"

#include <juce_graphics/juce_graphics.h>

#include "Csv.h"
#include "OutputFile.h"
#include "ReportPlot.h"

namespace zuzov::render
{

namespace
{
juce::String fixed (double v, int decimals)
{
    return juce::String (v, decimals);
}

juce::StringArray header()
{
    juce::StringArray names { "input", "output", "status", "seconds", "sample rate (Hz)", "channels" };
    for (const auto& s : fxp::table::settings)
        if (s.rendered)
            names.add (s.kind == ry::ParamSpec::continuous ? juce::String (s.id) + " (" + s.unit + ")" : s.id);
    names.addArray (juce::StringArray { "listen", "band removed (dB)", "reducing (s)", "reducing (%)",
                                        "deepest cut (dB)", "threshold crossings", "plot", "error" });
    return names;
}

constexpr int statusColumn = 2;

/** How many settings the renderer offers, each a column. */
int renderedCount()
{
    int count = 0;
    for (const auto& s : fxp::table::settings)
        count += s.rendered ? 1 : 0;
    return count;
}

juce::StringArray settingsFields (const Trace& t)
{
    juce::StringArray cells;
    for (int i = 0; i < fxp::count; ++i)
    {
        const auto& s = fxp::table::settings[i];
        if (! s.rendered)
            continue;
        const float v = t.values[(size_t) i];
        cells.add (s.kind == ry::ParamSpec::choice ? juce::String (s.keys[juce::roundToInt (v)]) : plainNumber (v));
    }
    cells.add (t.listen == Listen::band ? "band" : t.listen == Listen::removed ? "removed" : "");
    return cells;
}

juce::StringArray row (const Job& job, const RenderOutcome& o, const juce::String& plot)
{
    juce::StringArray cells { job.inputName, job.outputName, o.skipped ? "skipped" : o.ok ? "ok" : "failed" };
    if (! o.ok || ! o.report.trace.has_value())
    {
        const int emptyCells = 3 + renderedCount() + 1 + 5 + 1; // from "seconds" to "plot"
        for (int i = 0; i < emptyCells; ++i)
            cells.add ({});
        cells.add (o.error);
        return cells;
    }
    const auto& r = o.report;
    const auto& t = *r.trace;
    cells.addArray (juce::StringArray { fixed (r.seconds, 3), juce::String (juce::roundToInt (r.sampleRate)),
                                        juce::String (r.channels) });
    cells.addArray (settingsFields (t));
    cells.addArray (juce::StringArray { fixed (t.bandRemovedDb(), 2), fixed (t.reducingSeconds(), 3),
                                        fixed (100.0 * t.reducingSeconds() / std::max (t.seconds(), 1e-9), 1),
                                        fixed (t.deepestCutDb(), 2), juce::String (t.thresholdCrossings()), plot, "" });
    return cells;
}

/** Writes through a temporary file; a problem, or an empty string. */
juce::String writeFile (const juce::File& file, bool replace, const std::function<bool (juce::OutputStream&)>& body)
{
    OutputFile out (file);
    juce::String error;
    if (! out.open (error))
        return error;
    {
        auto stream = out.stream();
        if (! body (*stream))
            return "cannot be written";
    }
    return out.commit (replace, error) ? juce::String() : error;
}
} // namespace

juce::String Report::tableNameFor (const Shard& shard)
{
    if (shard.n == 1)
        return tableName;
    // Padded so that the shards' tables list in their order.
    const int width = juce::String (shard.n).length();
    return "report-" + juce::String (shard.k).paddedLeft ('0', width) + "-of-" + juce::String (shard.n) + ".csv";
}

Report::Report (const juce::File& dir, const juce::String& typed, const std::vector<Job>& allJobs,
                const std::vector<Job>& share, const Shard& shard, bool replace, bool keepEarlierRows)
    : folder (dir), typedFolder (typed), table (tableNameFor (shard)), force (replace || keepEarlierRows)
{
    for (const auto& job : share)
        sharePositions.push_back (job.position);
    if (keepEarlierRows)
        readEarlierRows();
    for (const auto& job : allJobs)
    {
        const auto stem = job.output.getFileNameWithoutExtension();
        auto name = stem + ".png";
        for (int n = 2; std::find (plotNames.begin(), plotNames.end(), name) != plotNames.end(); ++n)
            name = stem + "-" + juce::String (n) + ".png";
        plotNames.push_back (name);
    }
}

juce::String Report::problem() const
{
    if (force)
        return {};
    juce::StringArray names;
    for (const auto position : sharePositions)
        names.add (plotNames[position]);
    names.add (table);
    for (const auto& name : names)
        if (folder.getChildFile (name).exists())
            return shown (name) + ": already exists (use --force to replace it)";
    return {};
}

juce::String Report::shown (const juce::String& name) const
{
    return typedFolder.endsWith ("/") ? typedFolder + name : typedFolder + "/" + name;
}

void Report::readEarlierRows()
{
    const auto earlier = folder.getChildFile (table);
    if (! earlier.existsAsFile())
        return;
    const auto records = csv::parse (earlier.loadFileAsString());
    if (! records.has_value() || records->empty() || (*records)[0] != header())
        return; // another version's table, or not one of ours: nothing to carry over
    for (size_t r = 1; r < records->size(); ++r)
        if ((*records)[r].size() == header().size() && (*records)[r][statusColumn] != "failed")
            earlierRows.push_back ((*records)[r]);
}

juce::String Report::add (const Job& job, const RenderOutcome& outcome)
{
    const size_t index = job.position;
    const bool plotted = outcome.ok && ! outcome.skipped && outcome.report.trace.has_value();
    auto cells = row (job, outcome, plotted ? plotNames[index] : juce::String());
    if (outcome.skipped)
        // What the render that made the output measured, when this shard's earlier table has its row.
        for (const auto& before : earlierRows)
            if (before[0] == job.inputName && before[1] == job.outputName)
            {
                cells = before;
                cells.set (statusColumn, "skipped");
            }
    rows.push_back (cells);
    if (! plotted)
        return {};

    const auto image = plot::draw (*outcome.report.trace, job.inputName + "  ->  " + job.outputName);
    const auto problem = writeFile (folder.getChildFile (plotNames[index]), force,
                                    [&] (juce::OutputStream& s)
                                    { return juce::PNGImageFormat().writeImageToStream (image, s); });
    return problem.isEmpty() ? problem : shown (plotNames[index]) + ": " + problem;
}

juce::String Report::finish()
{
    auto text = csv::line (header()) + "\n";
    for (const auto& cells : rows)
        text << csv::line (cells) << "\n";
    const auto problem = writeFile (folder.getChildFile (table), force,
                                    [&] (juce::OutputStream& s) { return s.writeText (text, false, false, "\n"); });
    return problem.isEmpty() ? problem : shown (table) + ": " + problem;
}

juce::StringArray Report::columns()
{
    return header();
}

} // namespace zuzov::render
