#pragma once

namespace ry
{

/** When the editor's state stream ticks. The ticks ride on the window's vertical blanks (60 to 144 a second, 30
    where the display gives no rate: DisplayRate), which the framework runs for every window anyway: a tick goes at the first
    blank by which the period has nearly passed, so a 60 Hz display's every second blank makes the 33 ms and the
    stream adds no wake-ups of its own. The editor's own timer, at the sleeping period, only stands in while no blanks
    come (the editor has no window yet, or the window gives none).

    A value type of times in milliseconds on one steady clock. Message thread only. */
class StreamClock
{
public:
    /** A blank by which the period has passed this much short of its end still ticks: blanks land on a grid that
        rarely meets the period exactly. */
    static constexpr double slackMs = 5.0;

    /** A vertical blank at nowMs: true when the stream ticks now (then it is taken as ticked). */
    bool onVBlank (double nowMs, double periodMs)
    {
        lastVBlankMs = nowMs;
        if (nowMs - lastTickMs < periodMs - slackMs)
            return false;
        lastTickMs = nowMs;
        return true;
    }

    /** The stand-in timer at nowMs: true when the stream ticks now, which it does only while blanks have stopped
        coming for standInMs (then it is taken as ticked). */
    bool onTimer (double nowMs, double standInMs)
    {
        if (ticksOnVBlank (nowMs, standInMs))
            return false;
        lastTickMs = nowMs;
        return true;
    }

    /** Whether the blanks drive the stream: one came within the last standInMs. */
    bool ticksOnVBlank (double nowMs, double standInMs) const { return nowMs - lastVBlankMs < standInMs; }

private:
    double lastTickMs = -1.0e9;
    double lastVBlankMs = -1.0e9;
};

} // namespace ry
