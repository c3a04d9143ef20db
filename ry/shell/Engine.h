#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "ry/shell/HostInfo.h"

namespace ry
{

/** The signal engine the shell drives.

    Every operation that takes `values` receives one float per parameter of the engine's own list, in that list's
    order and in each parameter's own units (a choice as its index, a toggle as 0 or 1); the pointer is valid for the
    call only.

    Threads: prepare, latencyHint, setSidechain, process and processMidi run on the audio thread (prepare and
    latencyHint only while audio is stopped). report, message, idle, latencySamples and tailSeconds run on the message
    thread, possibly while process runs; saveState and restoreState on whatever thread the host uses. An engine passes
    data between the sides only through atomics and never blocks or allocates in process. */
class Engine
{
public:
    virtual ~Engine() = default;

    /** Sizes and clears everything the engine keeps. Always the first audio call after construction. */
    virtual void prepare (double sampleRate, int maxBlockSize, int numOutputChannels) = 0;

    /** Processes one host block (one or two channels, any length) in place. */
    virtual void process (juce::AudioBuffer<float>& buffer, const float* values, const HostInfo& host) = 0;

    /** How long the output may keep sounding after the input stops, in seconds. */
    virtual double tailSeconds (const float* values) const;

    /** The latency, in samples, the engine applies right now. */
    virtual int latencySamples() const = 0;

    /** The latency the given values lead to; the shell reports it to the host from prepareToPlay. */
    virtual int latencyHint (const float* values) = 0;

    /** Periodic message-thread work (every 50 ms). */
    virtual void idle (const float* values);

    /** Adds the engine's display data to a fresh object, one property per key. */
    virtual void report (juce::DynamicObject& object) = 0;

    /** The side-chain of the next process call only; both null when there is none, right null for a mono one. */
    virtual void setSidechain (const float* left, const float* right) = 0;

    /** A message from the face, passed on unchanged. A face setting ({type "set", k, v}) lasts only while a face
        shows it: when the face goes (the editor closes, its page is lost or starts again) the shell sends each key
        the face set once more without a "v", which must return that setting to its resting state. */
    virtual void message (const juce::var& msg) = 0;

    /** A text of the engine's own for the saved state. */
    virtual juce::String saveState();

    /** Called before (or instead of) process when the plug-in takes MIDI. */
    virtual void processMidi (juce::MidiBuffer& midi, int numSamples, const float* values, const HostInfo& host);

    /** The engine's text from a restored state. */
    virtual void restoreState (const juce::String& text);
};

} // namespace ry
