// What one worker of a cluster batch renders. The batch is always planned whole (every worker reads the same list)
// and only then cut into shares, so that every worker sees the same outputs and the same refusals: two inputs that
// would write one output are caught even when they fall to different workers.

#include "WorkList.h"

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

namespace zuzov::render
{

namespace
{
bool readAll (std::istream& in, std::string& text)
{
    text.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}

/** A non-negative whole number, or -1 for anything else (unset included). */
long long wholeNumber (const juce::String& text)
{
    const auto s = text.trim();
    if (s.isEmpty() || ! s.containsOnly ("0123456789") || s.length() > 15)
        return -1;
    return s.getLargeIntValue();
}
} // namespace

FileList readFileList (const juce::String& typed, const juce::File& cwd)
{
    FileList list;
    std::string text;
    if (typed == "-")
    {
        if (! readAll (std::cin, text))
            list.error = "--files-from -: standard input cannot be read";
    }
    else
    {
        const auto file = cwd.getChildFile (typed);
        if (file.isDirectory())
            list.error = "--files-from " + typed + ": is a folder, not a list";
        else if (! file.existsAsFile())
            list.error = "--files-from " + typed + ": no such file";
        else
        {
            juce::MemoryBlock data;
            if (! file.loadFileAsData (data))
                list.error = "--files-from " + typed + ": cannot be read";
            text.assign ((const char*) data.getData(), data.getSize());
        }
    }
    if (list.error.isNotEmpty())
        return list;

    size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        if (end == std::string::npos)
            end = text.size();
        auto line = text.substr (start, end - start);
        start = end + 1;
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        const auto path = juce::String::fromUTF8 (line.data(), (int) line.size());
        if (path.trim().isEmpty() || path.startsWithChar ('#'))
            continue;
        list.paths.add (path);
    }
    if (list.paths.isEmpty())
        list.error = "--files-from " + typed + ": names no files";
    return list;
}

juce::String processEnvironment (const char* name)
{
    const char* value = std::getenv (name);
    return value == nullptr ? juce::String() : juce::String::fromUTF8 (value);
}

ShardChoice chooseShard (const Options& options, const Environment& environment)
{
    ShardChoice choice;
    if (options.shard.has_value())
    {
        choice.shard = *options.shard;
        return choice;
    }
    // Only a batch is shared out: a single INPUT OUTPUT render in an array task is that task's own.
    const auto taskText = environment ("SLURM_ARRAY_TASK_ID");
    if (options.outDir.isEmpty() || taskText.isEmpty())
        return choice;

    const auto task = wholeNumber (taskText);
    const auto lowest = wholeNumber (environment ("SLURM_ARRAY_TASK_MIN"));
    const auto highest = wholeNumber (environment ("SLURM_ARRAY_TASK_MAX"));
    const auto count = wholeNumber (environment ("SLURM_ARRAY_TASK_COUNT"));
    const auto stepText = environment ("SLURM_ARRAY_TASK_STEP");
    auto step = stepText.isEmpty() ? 1 : wholeNumber (stepText);
    // A one-task array has no step to speak of.
    if (count == 1)
        step = 1;

    const auto cannot = [&] (const juce::String& why)
    {
        choice.error = "cannot tell this array task's share (" + why + "); give --shard K/N";
        return choice;
    };
    if (task < 0 || lowest < 0 || highest < 0 || count < 1 || step < 1)
        return cannot ("SLURM_ARRAY_TASK_ID is " + taskText
                       + " but SLURM_ARRAY_TASK_MIN, _MAX, _COUNT or _STEP is missing or not a whole number");
    if (lowest + (count - 1) * step != highest || task < lowest || task > highest || (task - lowest) % step != 0)
        return cannot ("the array's indices are not evenly spaced: " + juce::String (count) + " tasks from "
                       + juce::String (lowest) + " to " + juce::String (highest) + " in steps of " + juce::String (step)
                       + ", this one " + taskText);
    choice.shard = Shard { (int) ((task - lowest) / step) + 1, (int) count };
    choice.fromSlurm = true;
    return choice;
}

std::vector<Job> shareOf (const std::vector<Job>& jobs, const Shard& shard)
{
    std::vector<Job> share;
    for (size_t i = (size_t) shard.k - 1; i < jobs.size(); i += (size_t) shard.n)
        share.push_back (jobs[i]);
    return share;
}

} // namespace zuzov::render
