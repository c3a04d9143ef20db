// Joining the shards' tables. Share K of N holds the batch's files K, K+N, K+2N..., each table in that order, so the
// batch's order comes back by taking the shares' rows in turn; that only holds when every share's table is whole,
// which is checked from their lengths: shares of one list differ by at most one file, the first ones the longer.

#include "MergeReports.h"

#include <iostream>
#include <map>

#include "Csv.h"
#include "Report.h"

namespace zuzov::render
{

namespace
{
// One report file as read: its data rows without the header, the plot cells already rewritten to
// start from the typed folder.
struct Table
{
    juce::String shown; // its path as the folder was typed
    juce::String folder;
    std::vector<juce::StringArray> rows;
};

/** K and N from "report-K-of-N.csv", or nothing for another name. */
std::optional<Shard> shardOfName (const juce::String& name)
{
    if (! name.startsWith ("report-") || ! name.endsWith (".csv"))
        return std::nullopt;
    // Cuts off the 7 characters of "report-" and the 4 of ".csv": "report-2-of-8.csv" leaves
    // "2-of-8", which goes to parseShard as "2/8".
    const auto middle = name.substring (7, name.length() - 4);
    if (! middle.contains ("-of-"))
        return std::nullopt;
    return parseShard (middle.replace ("-of-", "/"));
}

juce::String joined (const juce::String& folder, const juce::String& name)
{
    return folder.endsWith ("/") ? folder + name : folder + "/" + name;
}

// Returns the failing exit status so that a caller can report and leave in one statement.
int fail (const juce::String& message)
{
    std::cerr << "zuzov-render: " << message << std::endl;
    return 1;
}
} // namespace

int mergeReports (const Options& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto columns = Report::columns();
    const int plotColumn = columns.indexOf ("plot");

    std::vector<Table> whole;
    // Keyed by share number, so neither the order of the folders nor that of the directory listing
    // affects the merged order.
    std::map<int, std::map<int, Table>> shards; // by N, then K
    for (const auto& typed : options.inputs)
    {
        const auto folder = cwd.getChildFile (typed);
        if (! folder.isDirectory())
            return fail (typed + ": " + (folder.exists() ? "is not a folder" : "no such folder"));
        bool found = false;
        // The pattern is wider than the two accepted names; other matches, such as
        // "report-old.csv", are skipped below and do not count as found.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "report*.csv"))
        {
            const auto name = file.getFileName();
            const auto shard = shardOfName (name);
            if (name != Report::tableName && ! shard.has_value())
                continue;
            found = true;
            Table table { joined (typed, name), typed, {} };
            const auto records = csv::parse (file.loadFileAsString());
            // The header must equal this program's columns exactly, since the rows are copied cell
            // for cell under a single header and plotColumn is an index into them.
            if (! records.has_value() || records->empty() || (*records)[0] != columns)
                return fail (table.shown + ": not a report table of this version of zuzov-render");
            // Record 0 is the header. Messages count it as row 1, so record 1 is reported as row
            // 2.
            for (size_t r = 1; r < records->size(); ++r)
            {
                auto cells = (*records)[r];
                if (cells.size() != columns.size())
                    return fail (table.shown + ": row " + juce::String ((int) r + 1) + " has "
                                 + juce::String (cells.size()) + " cells, not " + juce::String (columns.size()));
                // A plot cell is relative to its own report's folder. "x.png" from folder "out"
                // becomes "out/x.png", which can be followed from the working folder; a row
                // without a plot keeps its empty cell.
                if (cells[plotColumn].isNotEmpty())
                    cells.set (plotColumn, joined (typed, cells[plotColumn]));
                table.rows.push_back (cells);
            }
            if (! shard.has_value())
                whole.push_back (table);
            else if (auto& same = shards[shard->n]; same.count (shard->k) > 0)
                return fail (table.shown + ": share " + juce::String (shard->k) + " of " + juce::String (shard->n)
                             + " is also in " + same[shard->k].shown);
            else
                same[shard->k] = table;
        }
        if (! found)
            return fail (typed + ": holds no report table (report.csv or report-K-of-N.csv)");
    }
    // Shares of 4 and shares of 8 come from different splits, and no single interleaving would
    // restore both.
    if (shards.size() > 1)
        return fail ("the folders hold shares of batches cut in different numbers of shares ("
                     + juce::String (shards.begin()->first) + " and " + juce::String (std::next (shards.begin())->first)
                     + "); merge each batch on its own");

    // Everything is gathered in memory first, so a share found missing or too short further down
    // leaves standard output untouched.
    auto text = csv::line (columns) + "\n";
    for (const auto& table : whole)
        for (const auto& cells : table.rows)
            text << csv::line (cells) << "\n";
    if (! shards.empty())
    {
        const auto& [n, tables] = *shards.begin();
        // Must come before the length checks: once every K from 1 to N is known to be there, the
        // at() calls below cannot throw.
        for (int k = 1; k <= n; ++k)
            if (tables.count (k) == 0)
                return fail ("share " + juce::String (k) + " of " + juce::String (n) + " ("
                             + Report::tableNameFor ({ k, n }) + ") is in none of the folders: has that task run?");
        // Share 1 gets the first file of each round, so no share may be longer. Seven files in 3
        // shares give lengths 3, 2 and 2.
        const auto longest = tables.at (1).rows.size();
        for (int k = 2; k <= n; ++k)
        {
            const auto& t = tables.at (k);
            const auto shorter = tables.at (k - 1).rows.size();
            // Lengths may not grow from one share to the next, nor fall more than one below the
            // first: 3, 1, 2 fails at share 2. The 1 is added on the left because the sizes are
            // unsigned, and longest - 1 would wrap when the tables are empty.
            if (t.rows.size() > shorter || t.rows.size() + 1 < longest)
                return fail (t.shown + ": " + juce::String ((int) t.rows.size())
                             + " rows, which is not its share of the list beside " + tables.at (k - 1).shown + "'s "
                             + juce::String ((int) shorter) + ": did every task finish?");
        }
        // Round j takes row j of each share in turn. With lengths 3, 2 and 2 the last round finds
        // a row in share 1 only, which is file 7.
        for (size_t j = 0; j < longest; ++j)
            for (int k = 1; k <= n; ++k)
                if (const auto& rows = tables.at (k).rows; j < rows.size())
                    text << csv::line (rows[j]) << "\n";
    }
    std::cout << text << std::flush;
    // The flush above has to come first, as a full disk or closed pipe may only show once the
    // buffered text is really written.
    return std::cout.good() ? 0 : fail ("the table cannot be written to standard output");
}

} // namespace zuzov::render
