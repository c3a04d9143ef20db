#pragma once

#include "Options.h"

namespace zuzov::render
{

/** --merge-reports DIR...: joins the report tables found in the folders (each report.csv, and the shards'
    report-K-of-N.csv) into one, written to standard output. A whole report.csv is taken in the order the folders are
    given; the shares of a sharded batch, wherever they lie, are put back into the order of the batch's list. Every
    plot is named by its path from the working folder. The shares must all be there, each as long as its share.
    Returns the exit status: 0 joined, 1 a table missing, unreadable or not ours (nothing is written then). */
int mergeReports (const Options& options);

} // namespace zuzov::render
