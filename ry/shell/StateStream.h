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
} // namespace StateStream

} // namespace ry
