/*
 * Takes a snapshot of this process's memory, open files and threads from glibc's allocator and
 * from /proc/self, so two snapshots can be compared field by field.
 */
#include "Footprint.h"

#include <malloc.h>

namespace editorhost
{

namespace
{
// Listing /proc/self/fd itself holds a descriptor open, so that one is counted too; it cancels out
// between two snapshots.
int countEntries (const juce::String& folder)
{
    return juce::File (folder).getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                      | juce::File::ignoreHiddenFiles);
}

// The number parser stops at the unit, so "VmRSS:   5120 kB" gives 5120. A field that isn't there
// gives 0.
std::int64_t statusKb (const juce::String& field)
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
        if (line.startsWith (field + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return 0;
}
} // namespace

Footprint Footprint::now()
{
    Footprint f;
    const auto heap = mallinfo2();
    f.heapBytes = (std::int64_t) (heap.uordblks + heap.hblkhd);
    f.residentKb = statusKb ("VmRSS");
    f.openFiles = countEntries ("/proc/self/fd");
    f.threads = countEntries ("/proc/self/task");
    return f;
}

juce::String Footprint::describe() const
{
    return "heap " + juce::String ((double) heapBytes / 1024.0, 0) + " kB, resident " + juce::String (residentKb)
           + " kB, " + juce::String (openFiles) + " files, " + juce::String (threads) + " threads";
}

} // namespace editorhost
