/*
 * Works out from X events whether the plug is viewable and calls back when the answer changes. The
 * constructor hooks a filter into GDK's event stream, selects events on the windows above the plug
 * and asks once; afterwards the filter drives everything. Changes in the window tree repeat the
 * climb before asking again, while mapping and covering only ask again.
 */
#include "Visibility.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace ryhelper
{

namespace
{
Display* xDisplay()
{
    return GDK_DISPLAY_XDISPLAY (gdk_display_get_default());
}
} // namespace

Visibility::Visibility (GtkWidget* p, std::function<void (bool)> whenChanged)
    : plug (p), changed (std::move (whenChanged))
{
    auto* window = gtk_widget_get_window (plug);
    // Without a realised X11 window nothing is watched: plugWindow stays 0, shown() stays true and
    // the callback never runs.
    if (window == nullptr || ! GDK_IS_X11_WINDOW (window))
        return;

    plugWindow = gdk_x11_window_get_xid (window);
    gdk_window_set_events (window, static_cast<GdkEventMask> (gdk_window_get_events (window)
                                                              | GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK));
    // A null window means every event GDK receives, which is needed because the ancestors are
    // usually not GDK windows of this process.
    gdk_window_add_filter (nullptr, &Visibility::filter, this);
    watchAncestors();
    update();
}

Visibility::~Visibility()
{
    if (plugWindow != 0)
        gdk_window_remove_filter (nullptr, &Visibility::filter, this);
}

// Climbs from the plug to the last window below the root. It can be repeated after a reparenting,
// since windows already in the list are not selected again; the 64 steps bound the climb.
void Visibility::watchAncestors()
{
    auto* display = gdk_display_get_default();
    auto* dpy = xDisplay();

    // Windows above ours belong to other clients and may go at any moment: their errors are expected.
    gdk_x11_display_error_trap_push (display);
    Window at = plugWindow;
    for (int depth = 0; depth < 64; ++depth)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (dpy, at, &root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            XFree (children);
        if (parent == 0 || parent == root)
            break;

        if (std::find (watched.begin(), watched.end(), parent) == watched.end())
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (dpy, parent, &attributes) != 0)
            {
                // XSelectInput replaces this client's earlier mask on the window, so the old bits
                // are kept by adding to them.
                XSelectInput (dpy, parent, attributes.your_event_mask | StructureNotifyMask);
                watched.push_back (parent);
            }
        }
        at = parent;
    }
    gdk_x11_display_error_trap_pop_ignored (display);
}

void Visibility::update()
{
    auto* display = gdk_display_get_default();
    XWindowAttributes attributes {};
    gdk_x11_display_error_trap_push (display);
    const bool known = XGetWindowAttributes (xDisplay(), plugWindow, &attributes) != 0;
    gdk_x11_display_error_trap_pop_ignored (display);

    // A failed query counts as not shown. The map state stays viewable under a covering window, so
    // covered has to be tested separately.
    const bool nowShown = known && attributes.map_state == IsViewable && ! covered;
    if (nowShown == isShown)
        return;

    // Stored before the callback, so shown() already gives the new answer inside it.
    isShown = nowShown;
    changed (isShown);
}

// GTK main thread: every X event, before GDK handles it. Never consumes one.
GdkFilterReturn Visibility::filter (GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto& v = *static_cast<Visibility*> (self);
    const auto& e = *static_cast<XEvent*> (xevent);
    const auto ours = [&v] (Window w)
    { return w == v.plugWindow || std::find (v.watched.begin(), v.watched.end(), w) != v.watched.end(); };

    switch (e.type)
    {
        case VisibilityNotify:
            if (e.xvisibility.window == v.plugWindow)
            {
                v.covered = e.xvisibility.state == VisibilityFullyObscured;
                v.update();
            }
            break;

        case MapNotify:
        case UnmapNotify:
            if (ours (e.xany.window))
                v.update();
            break;

        case ReparentNotify:
        case DestroyNotify:
            if (ours (e.xany.window))
            {
                // X may reuse a destroyed window's id; left in the list, it would make
                // watchAncestors() skip a new window with that id.
                if (e.type == DestroyNotify)
                    v.watched.erase (std::remove (v.watched.begin(), v.watched.end(), e.xdestroywindow.window),
                                     v.watched.end());
                v.watchAncestors();
                v.update();
            }
            break;

        default: break;
    }
    return GDK_FILTER_CONTINUE;
}

} // namespace ryhelper
