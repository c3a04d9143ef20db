#pragma once

#include <functional>
#include <vector>

#include <gtk/gtk.h>

namespace ryhelper
{

/** Whether the plug's window can be seen on screen, and word whenever that changes.

    The embedder maps and unmaps the plug itself when its component is shown or hidden, and GTK hears of that. But
    when a window further up is unmapped (a host closes its plug-in window without destroying the editor, a window
    manager minimises the top-level window), X tells the plug nothing: its own window stays mapped, only no longer
    viewable. So every window between the plug and the root is watched for being mapped, unmapped, reparented or
    destroyed, and the plug's own window for being fully covered; after each such event the X server is asked
    whether the plug is viewable.

    GTK main thread only. */
class Visibility
{
public:
    /** Starts watching the realised plug; `changed` is called with the new answer whenever it changes. */
    Visibility (GtkWidget* plug, std::function<void (bool shown)> changed);
    ~Visibility();

    bool shown() const { return isShown; }

private:
    static GdkFilterReturn filter (GdkXEvent* xevent, GdkEvent*, gpointer self);
    void watchAncestors();
    void update();

    GtkWidget* plug;
    std::function<void (bool)> changed;
    unsigned long plugWindow = 0;
    std::vector<unsigned long> watched;
    bool covered = false;
    bool isShown = true;
};

} // namespace ryhelper
