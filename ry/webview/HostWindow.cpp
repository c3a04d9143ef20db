// The X side of the web view's place in its window: dropping errors about the helper's vanished window, and handing
// keys the page did not use to the application's window. The framework's X declarations are only visible here.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "HostWindow.h"

namespace juce
{
extern ::Window juce_messageWindowHandle; // the framework's hidden window; its loop ignores what is sent to it
}

namespace ry::hostwindow
{

namespace
{
int guards = 0;
XErrorHandler previousHandler = nullptr;
::Display* guardedDisplay = nullptr;

int dropOwnDisplaysErrors (::Display* display, XErrorEvent* event)
{
    if (display == guardedDisplay)
        return 0;

    return previousHandler != nullptr ? previousHandler (display, event) : 0;
}

::Display* frameworkDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

bool isManaged (::Display* display, ::Window window, Atom wmState)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const auto result = juce::X11Symbols::getInstance()->xGetWindowProperty (
        display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data != nullptr)
        juce::X11Symbols::getInstance()->xFree (data);

    return result == Success && type != None;
}

/** The application window that holds `window`: the nearest managed ancestor (or itself), else the ancestor just
    below the root; None if the tree cannot be read. */
::Window applicationWindow (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto wmState = x->xInternAtom (display, "WM_STATE", False);

    for (;;)
    {
        if (isManaged (display, window, wmState))
            return window;

        ::Window root = None, parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;

        if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return None;

        if (children != nullptr)
            x->xFree (children);

        if (parent == None || parent == root)
            return window;

        window = parent;
    }
}
/** The framework's loop reads X events only when the connection's socket has data. Any request that waits for a
    reply also moves events already received into Xlib's queue, where they wait for the next traffic: a key sent
    to one of our own windows could sit there. While events wait in the queue, a harmless event sent to
    ourselves wakes the loop, which then reads them all. */
void wakeForQueuedEvents (int triesLeft)
{
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return;

    {
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x = juce::X11Symbols::getInstance();
        if (x->xEventsQueued (display, QueuedAlready) == 0)
            return;

        XEvent nudge {};
        nudge.xclient.type = ClientMessage;
        nudge.xclient.window = juce::juce_messageWindowHandle;
        nudge.xclient.format = 32;
        x->xSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &nudge);
        x->xFlush (display);
    }

    if (triesLeft > 0)
        juce::Timer::callAfterDelay (20, [triesLeft] { wakeForQueuedEvents (triesLeft - 1); });
}
} // namespace

ErrorGuard::ErrorGuard()
{
    if (guards++ > 0)
        return;

    guardedDisplay = frameworkDisplay();
    previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (dropOwnDisplaysErrors);
}

ErrorGuard::~ErrorGuard()
{
    if (--guards > 0)
        return;

    // Whoever replaced our handler since keeps theirs.
    auto* x = juce::X11Symbols::getInstance();
    const auto current = x->xSetErrorHandler (previousHandler);
    if (current != dropOwnDisplaysErrors)
        x->xSetErrorHandler (current);

    previousHandler = nullptr;
    guardedDisplay = nullptr;
}

void forwardKey (juce::Component& component, const Key& key)
{
    auto* peer = component.getPeer();
    auto* display = frameworkDisplay();
    if (peer == nullptr || display == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* x = juce::X11Symbols::getInstance();

    // Found once per window: the search waits for the server's replies, and reading a reply also takes into Xlib's
    // queue any event already on its way, where the framework's loop, which waits on the connection's socket, would
    // not see it until other traffic came (a key sent just before would sit there).
    static ::Window lastWindow = None, lastTarget = None;
    const auto window = (::Window) peer->getNativeHandle();
    if (window != lastWindow)
    {
        lastTarget = applicationWindow (display, window);
        lastWindow = window;
    }

    const auto target = lastTarget;
    if (target == None)
        return;

    // The framework's header takes back X's KeyPress macro, which names its own class: the X event types by value.
    constexpr int xKeyPress = 2, xKeyRelease = 3;

    XEvent event {};
    auto& k = event.xkey;
    k.type = key.press ? xKeyPress : xKeyRelease;
    k.display = display;
    k.window = target;
    k.root = x->xRootWindow (display, x->xDefaultScreen (display));
    k.subwindow = None;
    k.time = (Time) key.time;
    k.x = k.y = k.x_root = k.y_root = 1;
    k.state = key.state;
    k.keycode = key.keycode;
    k.same_screen = True;

    x->xSendEvent (display, target, True, key.press ? KeyPressMask : KeyReleaseMask, &event);
    x->xFlush (display);
    juce::Timer::callAfterDelay (10, [] { wakeForQueuedEvents (5); });
}

} // namespace ry::hostwindow
