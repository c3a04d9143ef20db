#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ry::hostwindow
{

/** While at least one exists, X errors on the framework's own display connection are dropped; errors on any other
    connection go on to the handler that was there before. The helper's window, embedded in ours, can vanish at any
    moment (the helper crashed or was killed), and every request naming it then fails with BadWindow. In an app the
    framework drops such errors itself, but a plug-in leaves them to its host, and many hosts' handlers end the
    process on any X error. Message thread only. */
class ErrorGuard
{
public:
    ErrorGuard();
    ~ErrorGuard();

    JUCE_DECLARE_NON_COPYABLE (ErrorGuard)
};

/** A key the page did not use, as the X server delivered it to the helper. */
struct Key
{
    bool press = true;
    unsigned int keycode = 0;
    unsigned int state = 0; // modifier and button mask
    unsigned long time = 0; // X server time of the original event
};

/** Hands the key on to the application window that holds `component`: the top-level window of the host (a plug-in)
    or of the app itself, found as the nearest ancestor window the window manager manages (or, with no window
    manager, the ancestor just below the root). The key goes there as a synthetic X key event, which hosts that
    read the core X key events (the framework's, GTK 2's, Qt's) handle as if it were typed there. Message thread. */
void forwardKey (juce::Component& component, const Key& key);

} // namespace ry::hostwindow
