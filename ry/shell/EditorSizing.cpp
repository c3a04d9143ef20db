/*
 * Turns a scale into the editor's pixel size and back, and names the web profile folder. A scale
 * is chosen first, sizeAt makes pixels of it, and scaleToRemember recovers a scale from the width
 * alone. Nothing is kept between calls.
 */
#include "ry/shell/EditorSizing.h"

#include <cmath>

namespace ry::EditorSizing
{

int roundHalfEven (double x)
{
    // nearbyint follows the current rounding mode; nobody here changes it from the default, to nearest-even.
    return (int) std::nearbyint (x);
}

juce::Point<int> sizeAt (const Config& cfg, double scale)
{
    return { roundHalfEven (cfg.width * scale), roundHalfEven (cfg.height * scale) };
}

bool acceptsSavedScale (double scale)
{
    // The slack below 0.4 admits pixel rounding: a 333 wide design at 0.4 becomes 133, which reads
    // back as 0.3994. NaN fails both tests.
    return scale > 0.39 && scale < 2.01;
}

double openingScale (const Config& cfg, double savedScale, std::optional<juce::Rectangle<int>> userArea)
{
    if (acceptsSavedScale (savedScale))
        return savedScale;
    if (! userArea.has_value())
        return 1.0;

    const double fitWidth = userArea->getWidth() * 0.88 / cfg.width;
    const double fitHeight = userArea->getHeight() * 0.86 / cfg.height;
    // The tighter side decides: a 900 x 660 design on a 1280 x 720 area gets min (1.252, 0.938) =
    // 0.938.
    return juce::jlimit (0.4, 1.0, std::min (fitWidth, fitHeight));
}

double fittingScale (const Config& cfg, double wanted, const juce::Rectangle<int>& userArea)
{
    const double fitWidth = userArea.getWidth() * 0.88 / cfg.width;
    const double fitHeight = userArea.getHeight() * 0.86 / cfg.height;
    // The 0.4 floor applies to the fit, not the request: a wanted 0.3 stays 0.3.
    return std::min (wanted, std::max (0.4, std::min (fitWidth, fitHeight)));
}

std::optional<double> scaleToRemember (const Config& cfg, int editorWidth)
{
    if (editorWidth <= 50 || cfg.width <= 0)
        return std::nullopt;
    return (double) editorWidth / (double) cfg.width;
}

juce::String hostTag (const juce::String& executableName)
{
    juce::String tag;
    // isLetterOrDigit alone would also pass non-ASCII letters, hence the c < 128 test.
    for (auto c : executableName)
        if (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c))
            tag += juce::String::charToString (c);
    return tag.substring (0, 40);
}

juce::File profileFolder (const juce::File& appData, const juce::String& executableName)
{
    return appData.getChildFile ("Application Support")
        .getChildFile ("Ryvane")
        .getChildFile ("WebView")
        .getChildFile (hostTag (executableName) + "-a");
}

} // namespace ry::EditorSizing
