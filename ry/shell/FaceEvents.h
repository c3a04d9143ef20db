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
    | "msg"   | any                      | passed unchanged to the engine's message; the key of a face setting      |
    |         |                          | ({type "set", k, v}) is remembered, to be withdrawn when the face goes   |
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
        juce::StringArray& settingKeys;         // keys of the face settings the face has given the engine
        std::function<void()> ready;            // mark the face ready, then send a full state
        std::function<void (int, int)> setSize; // the editor's new size, set directly (not constrained)
        // the user area of the screen the editor is on, or nothing when unknown (then a zoom is not held to it)
        std::function<std::optional<juce::Rectangle<int>>()> userArea = {};
    };

    FaceEvents (ShellProcessor& processor, Editor editor);

    void handle (const juce::var& event);

    /** Ends every gesture still open and forgets them all. */
    static void endGestures (ShellProcessor& processor, juce::StringArray& grabbedIds);

    /** Gives the engine every face setting the face set once more without a value ({type "set", k}), which returns
        it to its resting state, and forgets them all. A face setting (listening to the detector's band, say) is
        not the project's: it lasts only while a face shows it, so no one leaves a track in it unawares. */
    static void withdrawSettings (ShellProcessor& processor, juce::StringArray& settingKeys);

    /** The face is gone: the editor calls this when it closes and when the page is lost (its helper died); "ready"
        does it when a page starts again, which then shows every face setting at rest. Ends the open gestures and
        withdraws the face settings. */
    static void faceGone (ShellProcessor& processor, juce::StringArray& grabbedIds, juce::StringArray& settingKeys);

    static constexpr int maxIdLength = 64;
    // More distinct face settings than any face has: a page gone wrong cannot grow the list without end.
    static constexpr int maxSettingKeys = 32;

private:
    void set (const juce::String& id, const juce::var& v);
    void grab (const juce::String& id, bool on);
    void storeUi (const juce::String& text);
    void zoom (double z);
    void message (const juce::var& v);

    ShellProcessor& processor;
    Editor editor;
};

} // namespace ry
