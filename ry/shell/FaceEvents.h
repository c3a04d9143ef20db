#pragma once

#include <functional>
#include <optional>

#include "ry/shell/ShellProcessor.h"

namespace ry
{

/** The handler of the face's events (id "ry"): objects {t, id, v} from the page.

    | t       | v                        | effect                                                                    |
    |---------|--------------------------|---------------------------------------------------------------------------|
    | "ready" | any                      | ends every open gesture; the editor marks the face ready and sends a full |
    |         |                          | state at once                                                             |
    | "set"   | number or bool           | parameter id = v in its own units, held to its range; the host is told    |
    | "grab"  | bool                     | begins (true) or ends (false) the parameter's change gesture, once each   |
    | "ui"    | string                   | the processor's uiText = its first 8000 characters                       |
    | "msg"   | any                      | passed unchanged to the engine's message                                 |
    | "zoom"  | 32-bit integer or double | the editor's size = the design size times v (held to 0.5 .. 4, and to   |
    |         |                          | the largest size that fits the screen)                                    |

    Anything else, or a v of another type, is ignored without a reply. ids are cut to 64 characters. Runs on the
    message thread, one event at a time. The editor's part is reached through the ids of open gestures and three
    callbacks, so the handler runs against a real processor without any window. */
class FaceEvents
{
public:
    struct Editor
    {
        juce::StringArray& grabbedIds;          // ids whose gesture the face began and has not ended
        std::function<void()> ready;            // mark the face ready, then send a full state
        std::function<void (int, int)> setSize; // the editor's new size, set directly (not constrained)
        // the user area of the screen the editor is on, or nothing when unknown (then a zoom is not held to it)
        std::function<std::optional<juce::Rectangle<int>>()> userArea = {};
    };

    FaceEvents (ShellProcessor& processor, Editor editor);

    void handle (const juce::var& event);

    /** Ends every gesture still open and forgets them all: the editor calls this when it closes and when the page
        is lost (its helper died); "ready" does it when the page starts again. */
    static void endGestures (ShellProcessor& processor, juce::StringArray& grabbedIds);

    static constexpr int maxIdLength = 64;

private:
    void set (const juce::String& id, const juce::var& v);
    void grab (const juce::String& id, bool on);
    void storeUi (const juce::String& text);
    void zoom (double z);

    ShellProcessor& processor;
    Editor editor;
};

} // namespace ry
