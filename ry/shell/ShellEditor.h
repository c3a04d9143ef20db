#pragma once

#include <memory>

#include "ry/shell/FaceEvents.h"
#include "ry/shell/ShellProcessor.h"
#include "ry/shell/StateStream.h"
#include "ry/shell/StreamClock.h"
#include "ry/webview/WebView.h"

namespace ry
{

/** The processor's editor: one web view, always covering it exactly, showing the face from the embedded pages.

    It serves the pages from memory (PageResources), hands the face's events to FaceEvents, and every 33 ms, once
    the face has said it is ready, sends it a StateStream record ("ryState") when the record shows something new
    (StateStream::Pacer). The ticks ride on the window's vertical blanks (StreamClock), so an open editor wakes the
    message thread no more often than its window does anyway. While the face cannot be seen the stream sleeps; it
    wakes with a full record. It opens at
    the scale saved with the project, else at one that fits the screen; keeps the design's aspect ratio between 0.4
    and 2 times its size when the host or the user resizes it; and remembers every width it is given as the
    processor's winScale. Closing it, losing the page with its helper, and the page starting again all end any change
    gesture the face left open and return the engine's face settings to rest.

    Message thread only; it meets the audio thread only through the processor's atomics and uiLock. */
class ShellEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit ShellEditor (ShellProcessor& owner);
    ~ShellEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Stands in for the window's vertical blanks while none come: then one tick of the stream. */
    void timerCallback() override;

    /** Builds one state record and sends it to the face, if the face is ready and the view can be seen. */
    void sendState (bool full);

    /** The face-event handler: the web view calls it with each event the page sends on the id "ry" (FaceEvents). */
    void faceEvent (const juce::var& event);

    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    static constexpr juce::uint32 background = 0xff050506;
    static constexpr int awakePeriodMs = 33;
    static constexpr int asleepPeriodMs = 250;

private:
    WebView::Options webOptions();
    double savedOrScreenScale (double savedScale) const;
    std::optional<juce::Rectangle<int>> screenUserArea() const;
    void keepWindowOnScreen();

    /** Whether the face can be seen: the editor is showing (not hidden, not minimised) and the page's window is on
        screen (not in a host window that was closed or minimised without the editor being destroyed). */
    bool faceCanBeSeen() const;
    /** Follows a change of faceCanBeSeen(): asleep while the face cannot be seen, awake again at once after. */
    void checkVisibility();
    /** One tick of the stream: follows the face's visibility, then sends a record if it shows something new. */
    void tick();

    // The same object as the base's `processor`, typed as the shell, whose members the editor reads and writes.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow-field")
    ShellProcessor& processor;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    std::unique_ptr<WebView> web;
    juce::StringArray grabbedIds;
    juce::StringArray settingKeys; // the face settings the face has given the engine (FaceEvents)
    FaceEvents events;             // after the lists it keeps
    bool faceReady = false;
    int lastRestoreCount = -1;
    StateStream::Pacer pacer;
    bool asleep = false; // the face cannot be seen: no records go, the ticks only look for it to come back
    double visibilityCheckedMs = -1.0e9; // when a tick last asked whether the face can be seen
    StreamClock clock;
    juce::VBlankAttachment vblank; // the window's vertical blanks, which drive the stream's ticks
    double webScale = 1.0;         // the web view's size relative to the editor's; it always covers the editor
    double faceClip = 1.0;         // the share of the face shown, sent as "clip"; the face is always shown whole

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShellEditor)
};

} // namespace ry
