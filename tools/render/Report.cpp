// The report folder's files. Plots are drawn here, on the batch thread, as each file's outcome comes in: fonts and
// their caches are then only ever touched by one thread.

#include "Report.h"

#include <juce_graphics/juce_graphics.h>

#include "OutputFile.h"
#include "ReportPlot.h"

namespace zuzov::render
{

namespace
{
// Quotes a CSV cell only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a,"b" becomes "a,""b""".
juce::String field (const juce::String& text)
{
    if (! text.containsAnyOf (",\"\n\r"))
        return text;
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

juce::String fixed (double v, int decimals)
{
    return juce::String (v, decimals);
}

juce::String header()
{
    juce::StringArray names { "input", "output", "status", "seconds", "sample rate (Hz)", "channels" };
    for (const auto& s : fxp::table::settings)
        if (s.rendered)
            names.add (s.kind == ry::ParamSpec::continuous ? juce::String (s.id) + " (" + s.unit + ")" : s.id);
    names.addArray (juce::StringArray { "listen", "band removed (dB)", "reducing (s)", "reducing (%)",
                                        "deepest cut (dB)", "threshold crossings", "plot", "error" });
    return names.joinIntoString (",");
}

/** How many settings the renderer offers, each a column. */
int renderedCount()
{
    int count = 0;
    for (const auto& s : fxp::table::settings)
        count += s.rendered ? 1 : 0;
    return count;
}

juce::String settingsFields (const Trace& t)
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
    return cells.joinIntoString (",");
}

juce::String row (const Job& job, const RenderOutcome& o, const juce::String& plot)
{
    juce::StringArray cells { field (job.inputName), field (job.outputName), o.ok ? "ok" : "failed" };
    if (! o.ok || ! o.report.trace.has_value())
    {
        const int emptyCells = 3 + renderedCount() + 1 + 5 + 1; // from "seconds" to "plot"
        for (int i = 0; i < emptyCells; ++i)
            cells.add ({});
        cells.add (field (o.error));
        return cells.joinIntoString (",");
    }
    const auto& r = o.report;
    const auto& t = *r.trace;
    cells.addArray (juce::StringArray {
        fixed (r.seconds, 3), juce::String (juce::roundToInt (r.sampleRate)), juce::String (r.channels),
        settingsFields (t), fixed (t.bandRemovedDb(), 2), fixed (t.reducingSeconds(), 3),
        fixed (100.0 * t.reducingSeconds() / std::max (t.seconds(), 1e-9), 1), fixed (t.deepestCutDb(), 2),
        juce::String (t.thresholdCrossings()), field (plot), "" });
    return cells.joinIntoString (",");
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
        // Leaving here skips the commit, the step that puts the finished file in place.
        if (! body (*stream))
            return "cannot be written";
    }
    return out.commit (replace, error) ? juce::String() : error;
}
} // namespace

Report::Report (const juce::File& dir, const juce::String& typed, const std::vector<Job>& jobs, bool replace)
    : folder (dir), typedFolder (typed), force (replace)
{
    for (const auto& job : jobs)
    {
        const auto stem = job.output.getFileNameWithoutExtension();
        auto name = stem + ".png";
        // The search covers numbered names as well as plain ones: outputs voice, voice-2 and voice
        // give voice.png, voice-2.png and voice-3.png.
        for (int n = 2; std::find (plotNames.begin(), plotNames.end(), name) != plotNames.end(); ++n)
            name = stem + "-" + juce::String (n) + ".png";
        plotNames.push_back (name);
    }
}

juce::String Report::problem() const
{
    if (force)
        return {};
    // The names of all jobs are checked, including those that may later fail and get no plot.
    auto names = plotNames;
    names.push_back (tableName);
    for (const auto& name : names)
        if (folder.getChildFile (name).exists())
            return shown (name) + ": already exists (use --force to replace it)";
    return {};
}

juce::String Report::shown (const juce::String& name) const
{
    return typedFolder.endsWith ("/") ? typedFolder + name : typedFolder + "/" + name;
}

juce::String Report::add (const Job& job, const RenderOutcome& outcome)
{
    // The index moves on for failed jobs too. Call add once per job and in the batch's order, or a
    // plot is stored under another job's name.
    const size_t index = added++;
    const bool plotted = outcome.ok && outcome.report.trace.has_value();
    // The row is kept before the plot is written, so the job stays in the table even if its plot
    // cannot be saved.
    rows.add (row (job, outcome, plotted ? plotNames[index] : juce::String()));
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
    // The table is written in one go from the rows gathered by add; with no rows it is just the
    // header line.
    const auto text = header() + "\n" + rows.joinIntoString ("\n") + (rows.isEmpty() ? "" : "\n");
    const auto problem = writeFile (folder.getChildFile (tableName), force,
                                    [&] (juce::OutputStream& s) { return s.writeText (text, false, false, "\n"); });
    return problem.isEmpty() ? problem : shown (tableName) + ": " + problem;
}

} // namespace zuzov::render
