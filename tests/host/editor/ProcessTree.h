#pragma once

#include <vector>

#include <sys/types.h>

#include <juce_core/juce_core.h>

namespace editorhost
{

/** The processes of this machine as /proc shows them at one moment: enough to find the helper an editor started,
    the processes WebKit started under it, and whether any of them outlived the editor. */
class ProcessTree
{
public:
    struct Entry
    {
        pid_t pid = 0;
        pid_t parent = 0;
        juce::String command; // the kernel's name, cut to 15 characters
        bool zombie = false;
    };

    static ProcessTree now();

    std::vector<pid_t> childrenOf (pid_t parent) const;
    std::vector<pid_t> descendantsOf (pid_t ancestor) const;

    /** The children of `parent` whose command starts with `command`. */
    std::vector<pid_t> childrenNamed (pid_t parent, const juce::String& command) const;

    juce::String describe (const std::vector<pid_t>& pids) const;

    /** True while the process runs; a zombie counts as gone (its parent, not the one asking, must reap it). */
    static bool alive (pid_t pid);

    /** The file the process was started from, or an empty file once it has gone. */
    static juce::File executableOf (pid_t pid);

private:
    std::vector<Entry> entries;
};

} // namespace editorhost
