#pragma once

#include <juce_graphics/juce_graphics.h>

#include "Trace.h"

namespace zuzov::render::plot
{

/** The plot's size and where its two panels lie, in pixels: input level above, reduction below, on one time axis
    running from `left` (the file's start) to `right` (its end). */
constexpr int width = 800, height = 360;
constexpr int left = 70, right = 780;
constexpr int levelTop = 96, levelBottom = 216;
constexpr int reductionTop = 236, reductionBottom = 320;

/** The reduction trace's colour, drawn in whole pixels so that it reads back exactly. */
inline const juce::Colour reductionColour { 0xffd0342c };

/** Draws one file's plot: `title` (its name), the settings, the totals with their units, and the two panels.
    Software rendering only, so it draws with no display. */
juce::Image draw (const Trace& trace, const juce::String& title);

} // namespace zuzov::render::plot
