#pragma once

#include <optional>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace editorhost
{

/** What the X server shows, read through a connection of our own (the plug-ins' framework copies keep theirs):
    pixels of the screen, windows by name, and the top-level windows. Message thread only. */
class Screen
{
public:
    /** What a plug-in host does before any X call: Xlib in thread-safe mode, and an error handler that notes errors
        rather than ending the process (Xlib's default; a framework that is not the application installs none). An X
        error from a plug-in's windows is the host's to survive. */
    static void setUpHost();

    /** How many X errors the handler noted, and the last one as text. */
    static int errorCount();
    static juce::String lastError();

    Screen();
    ~Screen();

    bool isOpen() const { return display != nullptr; }

    /** The pixels inside `area` (clipped to the screen), as the screen shows them now. */
    std::optional<juce::Image> grab (juce::Rectangle<int> area) const;

    /** The sizes of the mapped windows named `name`, anywhere in the window tree. */
    std::vector<juce::Rectangle<int>> windowsNamed (const juce::String& name) const;

    /** How many top-level windows are mapped. */
    int mappedTopLevelWindows() const;

    /** A window that holds another: its id and its place and size in its own parent. */
    struct Holder
    {
        unsigned long id = 0;
        juce::Rectangle<int> bounds;
    };

    /** The windows that hold the first mapped window named `name`, its parent first, up to the root (left out). */
    std::vector<Holder> holdersOf (const juce::String& name) const;

    /** Whether the X client that made `window` also made `sameAs`: the server gives each connection its own range
        of window ids. */
    bool madeByOneClient (unsigned long window, unsigned long sameAs) const;

    /** Resizes a window, whoever made it, and returns once the server has done so. */
    void resize (unsigned long window, juce::Rectangle<int> size) const;

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Screen)
};

/** How a grabbed region looks: its count of distinct colours and the share of its pixels that are neither the
    plug-in's background nor the host's black. A region the page has not painted holds one or two colours. */
struct PaintedArea
{
    int colours = 0;
    double drawnShare = 0.0;

    static PaintedArea of (const juce::Image& image, juce::Rectangle<int> within);

    bool looksPainted() const { return colours >= 64 && drawnShare >= 0.02; }
    juce::String describe() const;
};

} // namespace editorhost
