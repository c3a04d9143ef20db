#pragma once

#include "ry/shell/ShellProcessor.h"

namespace ry
{

/** The state record sent to the face as "ryState" about thirty times a second.

    Keys in order: "p" (every parameter by id, in catalogue order: a choice as its rounded index, a switch as a bool,
    anything else as a number in its own units), "x" (the engine's report), "peak" (the output peak since the last
    record, taken and reset in one step), "rms", "clip", "bpm", "playing", "ppq", "hasPos"; a full record adds "ui",
    "sr" and "standalone". Values are sent as the processor holds them, never held to ranges.

    Message thread only: the engine's report may run beside processing but not beside another report. */
namespace StateStream
{
/** Builds one record. clip is the share of the face the editor shows. */
juce::var record (ShellProcessor& processor, bool full, double clip);

/** One parameter's entry of "p". */
juce::var valueOf (const ParamSpec& spec, float value);

/** Whether this tick's record is a full one: the first tick, and the first after every state restore. Updates
    lastRestoreCount. */
bool nextIsFull (const ShellProcessor& processor, int& lastRestoreCount);

/** Whether two records would show the face the same: equal in every key and value, leaving out the engine's
    housekeeping figures in "x" ("load" and "span"), which change with every block and show nothing of the sound. */
bool sameForFace (const juce::var& a, const juce::var& b);

/** Decides which records go to the face. A page that is sent thirty records a second wakes thirty times a second
    to learn nothing while the sound is still (a stopped transport, silence, no audio device), so a record that would
    show the face nothing new is held back; one still goes at least every keepAliveMs, well inside the 300 ms for
    which the face holds what it was last sent. While the page cannot be seen nothing goes; what it missed meanwhile
    (a restored project's full record among it) is made good by one full record when it can be seen again.

    Message thread only. */
class Pacer
{
public:
    static constexpr double keepAliveMs = 200.0;

    /** Whether the record built at nowMs goes out; if so, it is taken as sent. A full record always goes. */
    bool admit (const juce::var& record, bool full, double nowMs);

    /** A record went out by another way (the face's "ready" asked for it, or the face came back into view). */
    void sent (const juce::var& record, bool full, double nowMs);

    /** The page can no longer be seen: the next record that goes must be a full one. */
    void hidden();

    /** True from hidden() until a full record has gone. */
    bool owesFull() const { return owed; }

private:
    juce::var last;
    double lastAtMs = 0.0;
    bool owed = false;
};
} // namespace StateStream

} // namespace ry
