#pragma once

#include <juce_core/juce_core.h>

/** The suite's results: one line per check as it is decided, and the closing count that ctest's log ends with. */
class Report
{
public:
    void check (const juce::String& name, bool ok, const juce::String& detail = {});
    void note (const juce::String& text);

    int failed() const { return failures; }

    /** Prints "N passed, N failed". */
    void printSummary() const;

private:
    int passes = 0;
    int failures = 0;
};
