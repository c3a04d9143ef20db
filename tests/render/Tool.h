#pragma once

#include <functional>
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

/** Holds when the running program has reached the point a test wants to interrupt it at. */
using Ready = std::function<bool()>;

/** What a program gets beside its arguments. It always starts without the SLURM_ variables of the environment the
    tests run in (which would cut its batch into shares when the tests themselves run as a cluster job); `env` adds
    "NAME=value" entries. Standard input is `input`, or empty. An interrupt is sent as `signal`. */
struct Launch
{
    std::vector<std::string> env;
    juce::File input;
    int signal = 2; // SIGINT
};

/** Runs a built program with its own working folder and waits for it; output goes through files, never a terminal.
    Given interruptWhen, the program gets SIGINT (as from Ctrl-C) as soon as that holds: a test waits for what the
    program does, never for the clock, so its outcome does not depend on the machine's speed. */
Run runTool (const std::string& program, const std::vector<std::string>& args, const juce::File& cwd,
             const Ready& interruptWhen = {}, const Launch& launch = {});

/** The renderer and the demo-voice command under test, as built. */
Run render (const std::vector<std::string>& args, const juce::File& cwd, const Ready& interruptWhen = {},
            const Launch& launch = {});

/** Holds once `count` renders are under way in `folder`: each writes a hidden temporary file there from the moment
    its output is opened until it is put in place. */
Ready whenRendering (const juce::File& folder, int count);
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
