#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "Options.h"

namespace zuzov::render
{

/** One file to render. `refusal` is set when the job must not run at all (it would write over its own input, or
    over another job's output in the same batch). */
struct Job
{
    juce::File input;
    juce::File output;
    juce::String inputName;  // as the user typed it, for messages
    juce::String outputName; // as typed, or the out-dir joined with the file name
    juce::String refusal;
    size_t position = 0; // in the whole batch, whichever share this job falls to
};

/** Maps the command line's files to jobs, in order. With --out-dir an output takes its input's file name, with
    ".wav" in place of an extension that cannot be written (Ogg). Relative paths are taken from `cwd`. */
std::vector<Job> planJobs (const Options& options, const juce::File& cwd);

/** True when the two paths name the same file: the same path once links are resolved, or the same inode. */
bool sameFile (const juce::File& a, const juce::File& b);

} // namespace zuzov::render
