/*
 * Draws a progress bar by rewriting a single terminal line: draw returns to the line's start,
 * erases it and prints without a newline, and clear erases it again only if a bar is showing.
 */
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace zuzov::render
{

namespace
{
constexpr int barWidth = 30;
constexpr int labelWidth = 36;
} // namespace

Progress::Progress (bool quiet) : enabled (! quiet && isatty (STDERR_FILENO) == 1) {}

void Progress::draw (const juce::String& name, double fraction)
{
    if (! enabled)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // A changed name, a finished fraction or an earlier clear gets past the 100 ms limit.
    if (shown && name == lastLabel && now - lastDraw < 100.0 && fraction < 1.0)
        return;
    lastDraw = now;
    lastLabel = name;

    // A 40-character name becomes "..." and its last 33 characters, 36 in total.
    const auto label = name.length() > labelWidth ? "..." + name.getLastCharacters (labelWidth - 3) : name;
    const int filled = juce::jlimit (0, barWidth, (int) (fraction * barWidth));
    const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", barWidth - filled);
    std::fprintf (stderr, "\r\033[K%s [%s] %3d%%", label.toRawUTF8(), bar.toRawUTF8(),
                  juce::jlimit (0, 100, (int) (fraction * 100.0)));
    std::fflush (stderr);
    shown = true;
}

void Progress::clear()
{
    if (! shown)
        return;
    std::fputs ("\r\033[K", stderr);
    std::fflush (stderr);
    shown = false;
}

} // namespace zuzov::render
