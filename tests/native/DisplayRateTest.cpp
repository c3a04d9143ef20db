/*
 * Checks the step that gives 30 Hz to displays without a usable refresh rate. fillUnreported()
 * edits the array in place and returns whether it changed anything, so a second call on the same
 * array returns false.
 */
#include <gtest/gtest.h>

#include "ry/shell/DisplayRate.h"

#include <optional>

TEST (DisplayRate, GivesThirtyHertzOnlyToADisplayThatReportsNoUsableRate)
{
    struct Case
    {
        std::optional<double> reportedHz;
        double usedHz;
        bool changed;
    };
    const Case cases[] {
        { std::nullopt, 30.0, true }, // Xvfb: no mode with a rate
        { 0.0, 30.0, true },          // a mode with no dot clock
        { 0.4, 30.0, true },          { 59.94, 59.94, false }, { 144.0, 144.0, false }, { 24.0, 24.0, false },
    };
    for (const auto& c : cases)
    {
        juce::Array<juce::Displays::Display> displays;
        displays.add ({});
        // getReference() is needed to write, since juce::Array's operator[] returns a copy.
        displays.getReference (0).verticalFrequencyHz = c.reportedHz;
        // A missing rate prints as -1, which keeps it apart from a reported 0.
        EXPECT_EQ (ry::DisplayRate::fillUnreported (displays), c.changed) << c.reportedHz.value_or (-1.0);
        EXPECT_EQ (displays[0].verticalFrequencyHz, std::optional<double> (c.usedHz)) << c.reportedHz.value_or (-1.0);
    }
}

TEST (DisplayRate, FillsEachDisplayOfSeveralOnItsOwn)
{
    juce::Array<juce::Displays::Display> displays;
    // A default display has no rate, so this one entry is enough for true although the 75 Hz one
    // is kept.
    displays.add ({});
    displays.add ({});
    displays.getReference (1).verticalFrequencyHz = 75.0;
    EXPECT_TRUE (ry::DisplayRate::fillUnreported (displays));
    EXPECT_EQ (displays[0].verticalFrequencyHz, std::optional<double> (30.0));
    EXPECT_EQ (displays[1].verticalFrequencyHz, std::optional<double> (75.0));
    EXPECT_FALSE (ry::DisplayRate::fillUnreported (displays)); // nothing left to give
}
