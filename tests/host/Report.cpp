/*
 * Counts each check as passed or failed while printing it; every line is flushed, so earlier
 * results are out before a later check can crash.
 */
#include "Report.h"

#include <iostream>

void Report::check (const juce::String& name, bool ok, const juce::String& detail)
{
    ++(ok ? passes : failures);
    std::cout << (ok ? "[ ok ] " : "[FAIL] ") << name;

    if (detail.isNotEmpty())
        std::cout << " - " << detail;

    std::cout << std::endl;
}

void Report::note (const juce::String& text)
{
    std::cout << "       " << text << std::endl;
}

void Report::printSummary() const
{
    std::cout << passes << " passed, " << failures << " failed" << std::endl;
}
