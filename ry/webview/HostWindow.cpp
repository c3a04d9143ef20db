// The X side of the web view's place in its window: dropping errors about the helper's vanished window. The
// framework's X declarations are only visible here.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "HostWindow.h"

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

} // namespace ry::hostwindow
