// zuzov-parity: renders the page-side test's vectors through the native de-esser, so that the browser twin can be
// compared with it sample by sample.
//
//   zuzov-parity JOB.json
//
// For each case of the job, writes the output (raw floats, interleaved) and the reports (a JSON array) to the paths
// the case names. Exit status 0 when every case was written, 1 otherwise, with the reason on stderr.

#include <iostream>

#include "CaseRender.h"

namespace
{
bool writeCase (const zuzov::parity::ParityCase& c)
{
    const auto input = zuzov::parity::readRaw (c.input);
    const auto key = c.keyChannels > 0 ? zuzov::parity::readRaw (c.key) : std::vector<float> {};
    if (input.empty()
        || (c.keyChannels > 0 && key.size() / (size_t) c.keyChannels < input.size() / (size_t) c.channels))
        return false;
    const auto rendered = zuzov::parity::render (c, input, key);
    return zuzov::parity::writeRaw (c.output, rendered.output)
           && c.reports.replaceWithText (juce::JSON::toString (juce::var (rendered.reports), true));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zuzov-parity JOB.json\n";
        return 1;
    }

    std::vector<zuzov::parity::ParityCase> cases;
    const auto problem = zuzov::parity::readJob (
        juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])), cases);
    if (problem.isNotEmpty())
    {
        std::cerr << "zuzov-parity: " << problem << "\n";
        return 1;
    }

    for (const auto& c : cases)
    {
        if (! writeCase (c))
        {
            std::cerr << "zuzov-parity: " << c.name << ": could not read " << c.input.getFullPathName()
                      << " or write its results\n";
            return 1;
        }
    }
    return 0;
}
