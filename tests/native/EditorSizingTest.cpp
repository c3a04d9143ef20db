/*
 * Checks the arithmetic behind the editor window's size and its web view's profile folder. A scale
 * multiplies the 900 x 560 design: openingScale() chooses it from the saved value and the screen,
 * sizeAt() turns it into whole pixels, and scaleToRemember() goes back from a width to a scale.
 * The functions take their inputs as arguments, so no window or real screen is needed.
 */
#include <gtest/gtest.h>

#include "ry/shell/EditorSizing.h"

namespace sizing = ry::EditorSizing;

namespace
{
ry::Config design()
{
    ry::Config cfg;
    cfg.width = 900;
    cfg.height = 560;
    return cfg;
}
} // namespace

TEST (EditorSizing, RoundsHalvesToEven)
{
    EXPECT_EQ (sizing::roundHalfEven (2.5), 2);
    EXPECT_EQ (sizing::roundHalfEven (3.5), 4);
    EXPECT_EQ (sizing::roundHalfEven (-2.5), -2);
    EXPECT_EQ (sizing::roundHalfEven (884.57), 885);
    EXPECT_EQ (sizing::sizeAt (design(), 1.25), juce::Point<int> (1125, 700));
}

TEST (EditorSizing, OpensAtTheSavedScaleOrOneThatFitsTheScreen)
{
    struct Case
    {
        double saved;
        std::optional<juce::Rectangle<int>> area;
        juce::Point<int> size;
    };
    // The screen's scale is the smaller of 0.88 of its width over 900 and 0.86 of its height over
    // 560. For 1024 x 640 that is min (1.0012, 0.9829), giving 884.57 x 550.4, rounded to 885 x
    // 550. A saved scale from 0.4 to 2.0 is taken as it is, even where it exceeds the screen.
    const Case cases[] {
        { 0.0, juce::Rectangle<int> (1440, 875), { 900, 560 } }, // screen-derived 1.34 held to 1
        { 0.0, juce::Rectangle<int> (1024, 640), { 885, 550 } },
        { 0.0, juce::Rectangle<int> (300, 200), { 360, 224 } }, // never below 0.4
        { 0.0, std::nullopt, { 900, 560 } },                    // no screen
        { 1.5, juce::Rectangle<int> (1024, 640), { 1350, 840 } },
        { 2.5, juce::Rectangle<int> (1024, 640), { 885, 550 } },  // refused: the screen decides
        { 0.39, juce::Rectangle<int> (1440, 875), { 900, 560 } }, // both bounds excluded
        { 2.01, juce::Rectangle<int> (1440, 875), { 900, 560 } },
        { 0.4, juce::Rectangle<int> (1440, 875), { 360, 224 } },
        { 2.0, juce::Rectangle<int> (1440, 875), { 1800, 1120 } },
        { -1.0, std::nullopt, { 900, 560 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sizing::sizeAt (design(), sizing::openingScale (design(), c.saved, c.area)), c.size) << c.saved;
}

TEST (EditorSizing, RemembersEveryWidthAboveFifty)
{
    EXPECT_EQ (sizing::scaleToRemember (design(), 1125), 1.25);
    // Remembering has wider limits than opening: 4.0 is returned here, though openingScale()
    // refuses 2.01.
    EXPECT_EQ (sizing::scaleToRemember (design(), 3600), 4.0);
    EXPECT_EQ (sizing::scaleToRemember (design(), 51), 51.0 / 900.0);
    EXPECT_FALSE (sizing::scaleToRemember (design(), 50).has_value());
    EXPECT_FALSE (sizing::scaleToRemember (design(), 40).has_value());
    EXPECT_FALSE (sizing::scaleToRemember (design(), 0).has_value());
}

TEST (EditorSizing, ProfileFolderIsNamedAfterTheHost)
{
    const juce::File appData ("/home/u/.config");
    const auto base = appData.getChildFile ("Application Support/Ryvane/WebView");
    // The literal after "caf" is split because the hex escape would otherwise take in the digits 4
    // and 2.
    const std::pair<const char*, const char*> cases[] {
        { "My DAW 2", "MyDAW2-a" },
        { "Velloran Zuzov Lite", "VelloranZuzovLite-a" },
        { "\xc3\x84\xc3\x96 - _ !", "-a" }, // no ASCII letters or digits at all
        { "caf\xc3\xa9"
          "42",
          "caf42-a" },
        { "", "-a" },
    };
    for (const auto& [host, folder] : cases)
        EXPECT_EQ (sizing::profileFolder (appData, juce::String::fromUTF8 (host)), base.getChildFile (folder))
            << folder;

    // The 80 characters lose 20 underscores, and the 60 left are cut to 40; cutting first would
    // leave 30.
    EXPECT_EQ (sizing::hostTag (juce::String::repeatedString ("ab1_", 20)),
               juce::String::repeatedString ("ab1", 14).substring (0, 40));
}
