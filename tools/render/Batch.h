#pragma once

#include "Options.h"

namespace zuzov::render
{

/** Renders every file the options name, one after the other, printing a summary line per finished file on
    standard output and a one-line error per failed one on standard error. A failed file does not stop the batch;
    an interrupt does. Returns the exit status: 0 all rendered, 1 any file failed, 130 interrupted. */
int runBatch (const Options& options);

} // namespace zuzov::render
