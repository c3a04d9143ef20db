// Job planning: where each output goes, and which jobs are refused before anything is read or written.

#include "Jobs.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "OutputFormat.h"

namespace zuzov::render
{

namespace
{
/** The path with every link resolved; for a file that does not exist yet, its folder resolved and the name kept. */
juce::String resolved (const juce::File& f)
{
    // realpath needs room for PATH_MAX bytes here. It fails on a path that does not exist, which
    // is the usual case for an output, hence the second try on the folder alone.
    char buffer[PATH_MAX];
    if (realpath (f.getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::String::fromUTF8 (buffer);
    if (realpath (f.getParentDirectory().getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::File (juce::String::fromUTF8 (buffer)).getChildFile (f.getFileName()).getFullPathName();
    // Neither the file nor its folder exists yet, so there is no link to follow at the end of the
    // path and it is compared as written.
    return f.getFullPathName();
}

juce::String outputFileName (const juce::File& input)
{
    // The extension decides: "a.flac" keeps its name, while "a.ogg" becomes "a.wav".
    if (writableFormatName (input).isNotEmpty())
        return input.getFileName();
    return input.getFileNameWithoutExtension() + ".wav";
}

// Call it with a folder that is not empty: "" would give "/name", a path at the root.
juce::String joined (const juce::String& folder, const juce::String& name)
{
    return folder.endsWith ("/") ? folder + name : folder + "/" + name;
}
} // namespace

bool sameFile (const juce::File& a, const juce::File& b)
{
    if (resolved (a) == resolved (b))
        return true;
    struct stat sa
    {
    }, sb {};
    // Catches hard links, whose paths differ even when resolved. Both files must exist for this
    // test; an inode number is only unique within its device, so both are compared.
    return stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::vector<Job> planJobs (const Options& options, const juce::File& cwd)
{
    std::vector<Job> jobs;
    const auto outDir = cwd.getChildFile (options.outDir);

    for (const auto& typed : options.inputs)
    {
        Job job;
        job.position = jobs.size();
        job.inputName = typed;
        job.input = cwd.getChildFile (typed);
        if (options.outDir.isEmpty())
        {
            job.outputName = options.output;
            job.output = cwd.getChildFile (options.output);
        }
        else
        {
            const auto name = outputFileName (job.input);
            job.outputName = joined (options.outDir, name);
            job.output = outDir.getChildFile (name);
        }

        if (sameFile (job.input, job.output))
            job.refusal = "the output would be the input itself; choose another OUTPUT or folder";

        // "a/x.wav" and "b/x.wav" both map to "x.wav" in the output folder, as do "x.ogg" and
        // "x.wav"; the later one is refused. It stays in the list, so positions still match the
        // inputs.
        for (const auto& earlier : jobs)
            if (job.refusal.isEmpty() && sameFile (earlier.output, job.output))
                job.refusal = "its output " + job.outputName + " is already the output of " + earlier.inputName
                              + " in this batch";

        jobs.push_back (job);
    }
    return jobs;
}

} // namespace zuzov::render
