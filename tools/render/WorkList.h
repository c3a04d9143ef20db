#pragma once

#include <functional>
#include <vector>

#include "Jobs.h"

namespace zuzov::render
{

/** The paths a --files-from list names, in order, or why it cannot be used (`error`, a one-line message). */
struct FileList
{
    juce::StringArray paths;
    juce::String error;
};

/** Reads a list of inputs: one path a line, taken as it stands (spaces kept; a Windows line end dropped); blank lines
    and lines starting with '#' are passed over. Relative paths stay relative, to be taken from the working folder
    like those on the command line. `typed` is the list's path as given, "-" for standard input. */
FileList readFileList (const juce::String& typed, const juce::File& cwd);

/** The share a worker renders, or why it cannot tell (`error`). */
struct ShardChoice
{
    Shard shard;
    bool fromSlurm = false;
    juce::String error;
};

/** Looks up an environment variable; empty when unset. */
using Environment = std::function<juce::String (const char*)>;

/** The process's own environment. */
juce::String processEnvironment (const char* name);

/** The share asked for: --shard when given; else, in a Slurm array task (SLURM_ARRAY_TASK_ID set), the task's place
    among the array's tasks, from SLURM_ARRAY_TASK_MIN, _MAX, _COUNT and _STEP; else the whole list. An array whose
    indices are not evenly spaced (--array=1,2,9) gives no place a task can know, so it is an error. */
ShardChoice chooseShard (const Options& options, const Environment& environment);

/** The jobs of one share: positions k-1, k-1+n, ... of the whole batch's jobs. */
std::vector<Job> shareOf (const std::vector<Job>& jobs, const Shard& shard);

} // namespace zuzov::render
