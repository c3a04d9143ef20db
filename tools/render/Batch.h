#pragma once

#include "Options.h"
#include "WorkList.h"

namespace zuzov::render
{

/** Renders every file of the options' list that falls to `shard`, printing a summary line per finished file on
    standard output and a one-line error per failed one on standard error. A failed file does not stop the batch;
    an interrupt does. Returns the exit status: 0 all rendered (or passed over, already done), 1 any file failed,
    130 or 143 interrupted (see interruptedStatus). */
int runBatch (const Options& options, const ShardChoice& shard);

} // namespace zuzov::render
