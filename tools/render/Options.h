#pragma once

#include <optional>

#include <juce_core/juce_core.h>

namespace zuzov::render
{

/** What the command line asks for. Paths are kept as typed; they are resolved against the working folder later. */
struct Options
{
    int block = 512;
    std::optional<float> freq, thr, range;
    bool bypass = false;
    bool keepLatency = false;
    bool force = false;
    bool quiet = false;
    bool help = false;
    juce::String outDir; // empty: the INPUT OUTPUT form
    juce::StringArray inputs;
    juce::String output; // the INPUT OUTPUT form only
};

/** The options, or the reason the command line is unusable (a one-line message; exit status 2). */
struct ParsedOptions
{
    Options options;
    juce::String error;
};

/** Reads the arguments after the program name. Options may come before, between or after the files; "--" ends them.
    Values follow as the next argument or after "=". A later option of the same name wins. */
ParsedOptions parseOptions (const juce::StringArray& args);

/** The text --help prints. */
juce::String helpText();

} // namespace zuzov::render
