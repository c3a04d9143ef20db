/*
 * Reads the process table from /proc into a flat list and answers questions about parents and
 * children by scanning it. A tree is fixed once taken, so following a change needs a new one from
 * now(). The static calls alive() and executableOf() use no snapshot and ask /proc afresh.
 */
#include "ProcessTree.h"

#include <unistd.h>

namespace editorhost
{

namespace
{
/** Parses /proc/PID/stat: "pid (command) state parent ...", where the command may itself hold spaces and brackets. */
bool readStat (const juce::File& statFile, ProcessTree::Entry& entry)
{
    const auto text = statFile.loadFileAsString();
    const int open = text.indexOfChar ('(');
    // The last bracket ends the command even when the command holds brackets: "42 (a) b) S 7"
    // gives the command "a) b", the state S and the parent 7.
    const int close = text.lastIndexOfChar (')');

    // A process that has gone leaves no text to read, so no bracket is found and the call fails
    // here.
    if (open < 0 || close < open)
        return false;

    auto fields = juce::StringArray::fromTokens (text.substring (close + 1), " ", "");
    fields.removeEmptyStrings();

    if (fields.size() < 2)
        return false;

    entry.pid = (pid_t) text.substring (0, open).trim().getIntValue();
    entry.command = text.substring (open + 1, close);
    entry.zombie = fields[0] == "Z" || fields[0] == "X";
    entry.parent = (pid_t) fields[1].getIntValue();
    return entry.pid > 0;
}
} // namespace

ProcessTree ProcessTree::now()
{
    ProcessTree tree;

    for (const auto& dir : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! dir.getFileName().containsOnly ("0123456789"))
            continue;

        Entry entry;
        // A process can end between the listing and this read; it is then left out.
        if (readStat (dir.getChildFile ("stat"), entry))
            tree.entries.push_back (entry);
    }

    return tree;
}

std::vector<pid_t> ProcessTree::childrenOf (pid_t parent) const
{
    std::vector<pid_t> found;

    for (const auto& e : entries)
        if (e.parent == parent && ! e.zombie)
            found.push_back (e.pid);

    return found;
}

// Lists each child directly before its own descendants, and leaves out the ancestor itself. A
// zombie is skipped by childrenOf, so nothing is looked up below it.
std::vector<pid_t> ProcessTree::descendantsOf (pid_t ancestor) const
{
    std::vector<pid_t> found;

    for (auto child : childrenOf (ancestor))
    {
        found.push_back (child);
        const auto below = descendantsOf (child);
        found.insert (found.end(), below.begin(), below.end());
    }

    return found;
}

std::vector<pid_t> ProcessTree::childrenNamed (pid_t parent, const juce::String& command) const
{
    std::vector<pid_t> found;

    // Names in the snapshot are cut short, so `command` must be no longer than the cut, or it
    // matches nothing.
    for (const auto& e : entries)
        if (e.parent == parent && ! e.zombie && e.command.startsWith (command))
            found.push_back (e.pid);

    return found;
}

juce::String ProcessTree::describe (const std::vector<pid_t>& pids) const
{
    juce::StringArray parts;

    for (auto pid : pids)
    {
        // A pid that isn't in this snapshot is still listed, as "? 812".
        juce::String name = "?";
        for (const auto& e : entries)
            if (e.pid == pid)
                name = e.command;

        parts.add (name + " " + juce::String (pid));
    }

    return parts.joinIntoString (", ");
}

bool ProcessTree::alive (pid_t pid)
{
    Entry entry;
    return readStat (juce::File ("/proc/" + juce::String (pid) + "/stat"), entry) && ! entry.zombie;
}

juce::File ProcessTree::executableOf (pid_t pid)
{
    char path[4096];
    // readlink writes no closing zero, so one byte is kept back for it.
    const auto length = readlink (("/proc/" + juce::String (pid) + "/exe").toRawUTF8(), path, sizeof (path) - 1);

    if (length <= 0)
        return {};

    path[length] = 0;
    return juce::File (juce::String::fromUTF8 (path));
}

} // namespace editorhost
