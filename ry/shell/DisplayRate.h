#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ry
{

/** The refresh rate the framework is given for a display that reports none.

    The framework runs a timer for every window at its display's refresh rate: it flushes the window's deferred
    repaints and calls the window's vertical-blank listeners (the editor's state stream rides on them). A display that
    reports no rate gets the framework's fallback of 100 Hz, so an idle editor there woke the message thread and the
    timer thread a hundred times a second. Such a display is a virtual one (Xvfb, VNC and other remote desktops, which
    send frames over a network or show none), and in the editor the framework draws only a plain background: the face
    paints itself in the web view at its own pace, and the state stream runs at 30 records a second. So such a display
    is given 30 Hz, one blank per record; a rate a display does report is kept.
    Message thread only: the displays are the framework's, refreshed by it when screens change (which drops the
    rate given here until the next call). */
namespace DisplayRate
{
constexpr double unreportedHz = 30.0;

/** Gives every display in the list without a usable rate (none, or under 1 Hz) unreportedHz; true when any changed. */
inline bool fillUnreported (juce::Array<juce::Displays::Display>& displays)
{
    bool changed = false;
    for (auto& display : displays)
    {
        if (display.verticalFrequencyHz.value_or (0.0) >= 1.0)
            continue;
        display.verticalFrequencyHz = unreportedHz;
        changed = true;
    }
    return changed;
}

/** fillUnreported on the desktop's own displays, read by each window when it is created or its bounds change. */
inline void fillUnreportedOnDesktop()
{
    // The framework hands its display list out as const, yet reads the rate only to pace its windows' timers.
    fillUnreported (const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays);
}
} // namespace DisplayRate

} // namespace ry
