#pragma once

#include "Options.h"
#include "Visibility.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

namespace ryhelper
{

class Channel;

/** The web view inside a GtkPlug: pages come from the component through the custom scheme, the bridge object is
    injected at document start, and page events go out over the channel.

    Navigation is kept to the custom scheme, about: and whatever address the component asked for; there are no context
    menus and no new windows. A crashed web process reloads the page when it drew in software; when compositing was
    accelerated the component is told instead, and replaces this helper with one drawing in software. While the plug
    cannot be seen on screen the view is left out of it (the page is hidden and paints nothing), and the component is
    told. Keys the page does not use (WebKit hands them back when neither a script nor the page's own behaviour took
    them) go to the component, which passes them on to the application's window; so does the release of every key whose
    press went there. */
class Page
{
public:
    Page (const Options& options, Channel& channel);
    ~Page();

    /** Shows the plug and tells the component its window id. */
    void show();

    void handleFrame (char type, std::string_view body);

private:
    void createContext (const Options& options);
    void createView (const Options& options);
    void go (std::string_view address);
    void emit (std::string_view arguments);
    void answer (std::string_view body);
    void onShown (bool shown);

    static void onSchemeRequest (WebKitURISchemeRequest* request, void* self);
    static void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, void* self);
    static gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    void* self);
    static gboolean onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, void*);
    static void onWebProcessTerminated (WebKitWebView* view, WebKitWebProcessTerminationReason, void* self);
    static gboolean onKeyUnused (GtkWidget*, GdkEventKey* event, void* self);
    static gboolean onKeyRelease (GtkWidget*, GdkEventKey* event, void* self);

    void forwardKey (const GdkEventKey& event);

    bool allowed (const char* uri) const;

    Channel& channel;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* userContent = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* plug = nullptr;
    std::string askedAddress;
    std::uint32_t nextRequestId = 1;
    std::map<std::uint32_t, WebKitURISchemeRequest*> openRequests;
    std::unique_ptr<Visibility> visibility;
    const bool accelerated;
    bool hadFocus = true;
    std::set<guint16> forwardedKeys; // keycodes whose press went to the component, and whose release follows it
    std::set<guint16> releasedEarly; // keycodes released while WebKit still held their press
};

} // namespace ryhelper
