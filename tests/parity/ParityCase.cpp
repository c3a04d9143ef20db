// The job file is JSON written by the page-side test; it is trusted test input, so a malformed file is reported and
// stops the run rather than being repaired.

#include "ParityCase.h"

namespace zuzov::parity
{

namespace
{
// An empty string means success, which readCase() tests with isNotEmpty(). The count is checked
// before anything is stored, so a refused change is left as it came in.
juce::String readChange (const juce::var& v, Change& change)
{
    const auto* values = v["values"].getArray();
    if (values == nullptr || values->size() != (int) change.values.size())
        return "a change needs \"values\": " + juce::String (fxp::count) + " numbers, one per setting";
    change.at = (int) v["at"];
    for (int i = 0; i < values->size(); ++i)
        change.values[(size_t) i] = (float) (double) values->getReference (i);
    if (v.hasProperty ("listen"))
        change.listen = v["listen"].toString();
    return {};
}

juce::String readCase (const juce::var& v, ParityCase& c)
{
    c.name = v["name"].toString();
    c.rate = (double) v["rate"];
    c.channels = (int) v["channels"];
    c.input = juce::File (v["input"].toString());
    c.output = juce::File (v["output"].toString());
    c.reports = juce::File (v["reports"].toString());
    // A missing "rate" or "channels" converts to 0 and is refused here; the defaults in ParityCase
    // do not stand in for it. The negated range also refuses a NaN rate.
    if (! (c.rate >= 8000.0 && c.rate <= 192000.0) || c.channels < 1 || c.channels > 2)
        return c.name + ": the rate or channel count is out of range";

    const auto* changes = v["changes"].getArray();
    if (changes == nullptr || changes->isEmpty())
        return c.name + ": no settings";
    for (const auto& item : *changes)
    {
        Change change;
        if (const auto problem = readChange (item, change); problem.isNotEmpty())
            return c.name + ": " + problem;
        c.changes.push_back (change);
    }
    // render() has no values to pass to the engine until it reaches a change, so one must already
    // apply to the first block.
    if (c.changes.front().at != 0)
        return c.name + ": the first settings must start at sample 0";
    return {};
}
} // namespace

juce::String readJob (const juce::File& job, std::vector<ParityCase>& cases)
{
    const auto parsed = juce::JSON::parse (job);
    // A file that is missing or is not JSON parses to a void value, which has no "cases" array, so
    // it ends in the same message.
    const auto* list = parsed["cases"].getArray();
    if (list == nullptr)
        return job.getFullPathName() + ": no \"cases\" list";
    for (const auto& item : *list)
    {
        ParityCase c;
        // The first bad case ends the reading. Cases before it stay in `cases`, but main() exits
        // without rendering them.
        if (const auto problem = readCase (item, c); problem.isNotEmpty())
            return problem;
        cases.push_back (c);
    }
    return {};
}

std::vector<float> readRaw (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The division drops bytes short of a whole float: 10 bytes give 2 samples. An unreadable file
    // gives an empty vector, which writeCase() takes as a failure.
    std::vector<float> samples (bytes.getSize() / sizeof (float));
    bytes.copyTo (samples.data(), 0, samples.size() * sizeof (float));
    return samples;
}

bool writeRaw (const juce::File& file, const std::vector<float>& samples)
{
    return file.replaceWithData (samples.data(), samples.size() * sizeof (float));
}

} // namespace zuzov::parity
