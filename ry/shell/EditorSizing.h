#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ry/shell/Config.h"

namespace ry
{

/** The rules by which the editor chooses its size and its web profile folder. Pure functions of their arguments,
    so they hold without a window or a screen. */
namespace EditorSizing
{
/** The nearest integer, halves to even (2.5 gives 2, 3.5 gives 4). */
int roundHalfEven (double x);

/** The design size times the scale, each side rounded to the nearest integer, halves to even. */
juce::Point<int> sizeAt (const Config& cfg, double scale);

/** Whether a saved scale is one the editor opens at (0.39 < s < 2.01; a scale never saved reads 0). */
bool acceptsSavedScale (double scale);

/** The scale the editor opens at: the saved one if it is accepted, else one that fits the screen's user area (held
    to 0.4 .. 1), else 1 when there is no screen. */
double openingScale (const Config& cfg, double savedScale, std::optional<juce::Rectangle<int>> userArea);

/** A scale the face asked for, made no larger than the largest that fits the screen's user area (with the same
    room for the window's frame as the opening scale; never below 0.4). The face's choice never pushes the window
    past the screen's edges. */
double fittingScale (const Config& cfg, double wanted, const juce::Rectangle<int>& userArea);

/** The window scale to remember for an editor width, or nothing for widths of 50 or less (a window being built or
    collapsed says nothing about the size the user wants). */
std::optional<double> scaleToRemember (const Config& cfg, int editorWidth);

/** The host's executable name reduced to its ASCII letters and digits, at most 40 of them. */
juce::String hostTag (const juce::String& executableName);

/** The web view's profile folder for a host under the user's application-data folder: one folder per host, so two
    hosts never share (and lock) one profile. */
juce::File profileFolder (const juce::File& appData, const juce::String& executableName);
} // namespace EditorSizing

} // namespace ry
