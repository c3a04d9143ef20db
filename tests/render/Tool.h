#pragma once

#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace rendertest
{

/** What a finished command left behind. */
struct Run
{
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error
};

/** Runs a built program with its own working folder and waits for it; output goes through files, never a terminal.
    With interruptAfterMs >= 0 the program gets SIGINT (as from Ctrl-C) that long after it started. */
Run runTool (const std::string& program, const std::vector<std::string>& args, const juce::File& cwd,
             int interruptAfterMs = -1);

/** The renderer and the demo-voice command under test, as built. */
Run render (const std::vector<std::string>& args, const juce::File& cwd, int interruptAfterMs = -1);
Run demoVoice (const std::vector<std::string>& args, const juce::File& cwd);

/** A fresh folder for one test, removed with everything in it afterwards. */
class Scratch
{
public:
    Scratch();
    ~Scratch();
    const juce::File& dir() const { return folder; }
    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

} // namespace rendertest
