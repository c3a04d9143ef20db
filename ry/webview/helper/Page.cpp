/*
 * Builds a WebKit context, a content manager and a view inside a plug, then carries traffic
 * between the page and the channel. Each custom-scheme request is held open under a number until a
 * frame from the component answers it, and a string posted by the page leaves as an event. The
 * constructor makes the context before the view, which needs it; show() then realises the plug and
 * sends its window id. Frames from the component enter through handleFrame(), and what GTK and
 * WebKit report enters through the static callbacks.
 */
#include "Page.h"

#include "../Protocol.h"
#include "BackendScript.h"
#include "Channel.h"

#include <cstring>

namespace ryhelper
{

namespace
{
constexpr const char* messageHandlerName = "ryview";

/** The path and query of a custom-scheme address: "ryview://app/x/y.css?v=1" gives "/x/y.css?v=1". */
std::string pathOf (const char* uri)
{
    const char* afterScheme = std::strstr (uri, "://");
    if (afterScheme == nullptr)
        return "/";

    const char* path = std::strchr (afterScheme + 3, '/');
    if (path == nullptr)
        return "/";

    // The fragment never leaves the browser side: "/x/y.html#top" is asked for as "/x/y.html".
    const char* fragment = std::strchr (path, '#');
    return fragment != nullptr ? std::string (path, fragment) : std::string (path);
}

bool startsWith (const char* text, const char* prefix)
{
    return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

void finish (WebKitURISchemeRequest* request, int status, const std::string& mime, std::string_view data)
{
    // g_bytes_new copies the data, so the caller's buffer may go as soon as this returns. Stream
    // and response each hold their own reference to what they wrap, which is why all three local
    // references are dropped at the end.
    auto* bytes = g_bytes_new (data.data(), data.size());
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, static_cast<gint64> (data.size()));
    webkit_uri_scheme_response_set_status (response, static_cast<guint> (status), nullptr);
    webkit_uri_scheme_response_set_content_type (response, mime.c_str());
    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
    g_bytes_unref (bytes);
}
} // namespace

Page::Page (const Options& options, Channel& ch)
    : channel (ch), accelerated (options.compositing == gpu::Compositing::accelerated)
{
    createContext (options);
    createView (options);
}

Page::~Page()
{
    // Requests nobody answered still carry the reference taken in onSchemeRequest; it is given
    // back here without finishing them.
    for (auto& [id, request] : openRequests)
        g_object_unref (request);
}

void Page::createContext (const Options& options)
{
    WebKitWebsiteDataManager* data = nullptr;

    if (options.dataFolder.empty())
        data = webkit_website_data_manager_new_ephemeral();
    else
        data = webkit_website_data_manager_new ("base-data-directory", options.dataFolder.c_str(),
                                                "base-cache-directory", (options.dataFolder + "/cache").c_str(),
                                                nullptr);

    context = webkit_web_context_new_with_website_data_manager (data);
    g_object_unref (data);

    // Must be in place before anything is loaded from the scheme. The callback gets this object as
    // a bare pointer, so the Page has to outlive any request the context delivers.
    webkit_web_context_register_uri_scheme (context, ry::wire::scheme,
                                            reinterpret_cast<WebKitURISchemeRequestCallback> (&Page::onSchemeRequest),
                                            this, nullptr);
    // Secure keeps WebKit from treating the pages as insecure content, and CORS-enabled lets
    // scripts make cross-origin requests to the scheme, subject to the usual CORS checks.
    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, ry::wire::scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, ry::wire::scheme);

    userContent = webkit_user_content_manager_new();
    // The part after "::" has to equal messageHandlerName, or messages arrive and no handler runs.
    // It is connected before the name is registered so that no early message is missed.
    g_signal_connect (userContent, "script-message-received::ryview", G_CALLBACK (&Page::onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler (userContent, messageHandlerName);

    // Injected at document start so the bridge exists before the page's own scripts run, and in
    // the top frame only, so embedded frames do not get it.
    auto* script = webkit_user_script_new (backendScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script (userContent, script);
    webkit_user_script_unref (script);
}

void Page::createView (const Options& options)
{
    // Software rendering is the only kind that stays cheap where no GPU is present; with one, OpenGL composites.
    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (settings, options.compositing == gpu::Compositing::accelerated
                                                                    ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                    : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras (settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout (settings, FALSE);

    view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          userContent, "settings", settings, nullptr));
    g_object_unref (settings);

    // Both the view and the plug get the component's colour, so nothing grey or white shows before the page paints.
    const GdkRGBA colour { options.red, options.green, options.blue, options.alpha };
    webkit_web_view_set_background_color (view, &colour);

    auto* colourText = gdk_rgba_to_string (&colour);
    // The plug is styled through CSS because GTK draws its background from the theme; the provider
    // covers the whole screen object, so the rule reaches every plug and window of this process.
    const auto rule = "plug, window { background-color: " + std::string (colourText) + "; }";
    g_free (colourText);

    auto* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data (css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen (gdk_screen_get_default(), GTK_STYLE_PROVIDER (css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref (css);

    g_signal_connect (view, "decide-policy", G_CALLBACK (&Page::onDecidePolicy), this);
    g_signal_connect (view, "context-menu", G_CALLBACK (&Page::onContextMenu), this);
    g_signal_connect (view, "web-process-terminated", G_CALLBACK (&Page::onWebProcessTerminated), this);

    // WebKit takes every key first and, once the page has had it, sends the ones nobody used through the view again
    // with its own handler passing: only those reach a handler connected after it.
    g_signal_connect_after (view, "key-press-event", G_CALLBACK (&Page::onKeyUnused), this);
    g_signal_connect_after (view, "key-release-event", G_CALLBACK (&Page::onKeyUnused), this);
    g_signal_connect (view, "key-release-event", G_CALLBACK (&Page::onKeyRelease), this);

    // Zero makes a plug with no socket yet: the embedder takes it in later, using the id that
    // show() sends.
    plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (view));
}

void Page::show()
{
    // Showing comes first because it realises the plug, and Visibility finds no window to watch on
    // an unrealised one. Its constructor may already call onShown(), before the visibility member
    // is set, so onShown() must not use that member. The compositing kind is sent ahead of the
    // window id.
    gtk_widget_show_all (plug);
    gtk_widget_grab_focus (GTK_WIDGET (view));
    visibility = std::make_unique<Visibility> (plug, [this] (bool shown) { onShown (shown); });
    channel.send (ry::wire::toComponent::compositing,
                  gpu::nameOf (accelerated ? gpu::Compositing::accelerated : gpu::Compositing::software));
    channel.send (ry::wire::toComponent::plug,
                  std::to_string (static_cast<unsigned long> (gtk_plug_get_id (GTK_PLUG (plug)))));
}

// The view is left out of the window while the plug cannot be seen: WebKit then takes the page as hidden, sends it
// no animation frames and paints nothing, and the page's visibilityState says so. Shown again, it paints at once.
void Page::onShown (bool shown)
{
    auto* widget = GTK_WIDGET (view);
    // Focus is read before the view is hidden, since GTK takes the focus away from a child made
    // invisible. It is given back only if the view had it, so showing the plug again does not
    // steal focus from elsewhere.
    if (! shown)
        hadFocus = gtk_widget_has_focus (widget);
    gtk_widget_set_child_visible (widget, shown);
    if (shown && hadFocus)
        gtk_widget_grab_focus (widget);
    channel.send (ry::wire::toComponent::shown, shown ? "1" : "0");
}

// Frames of an unknown type are ignored. Quit only ends the GTK main loop; this object is not
// destroyed here.
void Page::handleFrame (char type, std::string_view body)
{
    switch (type)
    {
        case ry::wire::toHelper::answer: answer (body); break;
        case ry::wire::toHelper::emit: emit (body); break;
        case ry::wire::toHelper::go: go (body); break;
        case ry::wire::toHelper::quit: gtk_main_quit(); break;
        default: break;
    }
}

void Page::go (std::string_view address)
{
    // Stored before the load starts, because onDecidePolicy checks the navigation against it
    // through allowed(). The copy also supplies the terminating null that a string_view need not
    // have.
    askedAddress.assign (address);
    webkit_web_view_load_uri (view, askedAddress.c_str());
}

// Pastes the arguments into the script as source text, without quoting, so they must already be a
// valid JavaScript argument list: "a",1 runs b.__dispatch("a",1). A page without the backend
// object skips the call. No callback is given, so neither a result nor a script error comes back.
void Page::emit (std::string_view arguments)
{
    static constexpr std::string_view head = "(function(b){if(b&&b.__dispatch)b.__dispatch(";
    static constexpr std::string_view tail = ");})(window.__JUCE__&&window.__JUCE__.backend)";

    std::string script;
    script.reserve (head.size() + arguments.size() + tail.size());
    script.append (head).append (arguments).append (tail);
    webkit_web_view_evaluate_javascript (view, script.data(), static_cast<gssize> (script.size()), nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
}

// The body is a 4-byte id, a 2-byte status, a 1-byte MIME length, the MIME type and then the data.
// With "text/css" the length is 8, so the data starts at byte 15. A body too short for its own
// header or MIME type is dropped and its request stays open.
void Page::answer (std::string_view body)
{
    if (body.size() < 7)
        return;

    const auto id = ry::wire::getU32 (body.data());
    const auto status = ry::wire::getU16 (body.data() + 4);
    const auto mimeLength = static_cast<unsigned char> (body[6]);
    if (body.size() < 7u + mimeLength)
        return;

    // An id that was never given out, or was answered already, finds nothing and is ignored.
    const auto found = openRequests.find (id);
    if (found == openRequests.end())
        return;

    auto* request = found->second;
    // Taken out of the map before it is finished, so a request cannot be finished twice. The
    // reference from onSchemeRequest keeps it alive until the last line.
    openRequests.erase (found);
    finish (request, status, std::string (body.substr (7, mimeLength)), body.substr (7u + mimeLength));
    g_object_unref (request);
}

// Returns without finishing the request; WebKit lets that happen later as long as a reference is
// held. The number sent ahead of the path comes back in the answer, so answers may arrive in any
// order.
void Page::onSchemeRequest (WebKitURISchemeRequest* request, void* self)
{
    auto& page = *static_cast<Page*> (self);
    const auto id = page.nextRequestId++;

    std::string body;
    ry::wire::putU32 (body, id);
    body += pathOf (webkit_uri_scheme_request_get_uri (request));

    // Recorded before the send, so the request can be found however soon its answer comes.
    page.openRequests[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));
    page.channel.send (ry::wire::toComponent::request, body);
}

void Page::onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, void* self)
{
    auto* value = webkit_javascript_result_get_js_value (result);
    // Only strings are passed on; a page posting an object or a number gets no event sent.
    if (! jsc_value_is_string (value))
        return;

    auto* text = jsc_value_to_string (value);
    static_cast<Page*> (self)->channel.send (ry::wire::toComponent::event, text);
    g_free (text);
}

bool Page::allowed (const char* uri) const
{
    // The colon belongs to the prefix, so another scheme whose name merely begins the same way
    // does not match. The asked address must match in full, not as a prefix.
    const auto ours = std::string (ry::wire::scheme) + ":";
    return startsWith (uri, ours.c_str()) || startsWith (uri, "about:") || askedAddress == uri;
}

// TRUE tells WebKit the decision has been made here; FALSE leaves it to WebKit's default handling.
gboolean Page::onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               void* self)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }

    // Responses and new windows have returned by now, so this is a navigation and the cast holds.
    auto* action = webkit_navigation_policy_decision_get_navigation_action (
        WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    const auto* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));

    if (static_cast<Page*> (self)->allowed (uri))
        return FALSE;

    webkit_policy_decision_ignore (decision);
    return TRUE;
}

gboolean Page::onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, void*)
{
    return TRUE;
}

// Gets the keys WebKit hands back. For a held key the press comes here first: it is forwarded and
// its keycode noted, and onKeyRelease later forwards the release. For a quick tap the release is
// seen first and noted in releasedEarly, so the press is forwarded here with a release made right
// behind it.
gboolean Page::onKeyUnused (GtkWidget*, GdkEventKey* event, void* self)
{
    auto& page = *static_cast<Page*> (self);

    if (event->type == GDK_KEY_PRESS)
    {
        page.forwardKey (*event);

        // The page has the release before WebKit hands back the press when the key was only tapped.
        if (page.releasedEarly.erase (event->hardware_keycode) > 0)
        {
            // The made-up release is a copy of the press, so it carries the press's modifier state
            // and time.
            auto release = *event;
            release.type = GDK_KEY_RELEASE;
            page.forwardKey (release);
        }
        else
        {
            page.forwardedKeys.insert (event->hardware_keycode);
        }
    }

    return TRUE; // not GTK's either: its window would take arrows and Tab to move its own focus
}

gboolean Page::onKeyRelease (GtkWidget*, GdkEventKey* event, void* self)
{
    // The release of a key whose press went on goes on too, whatever the page does with it: the application must
    // not see a key held down for ever.
    auto& page = *static_cast<Page*> (self);
    // Keys are matched by hardware keycode, not by symbol: letting go of Shift between press and
    // release changes the symbol but not the keycode.
    if (page.forwardedKeys.erase (event->hardware_keycode) > 0)
        page.forwardKey (*event);
    else
        page.releasedEarly.insert (event->hardware_keycode);

    // The event goes on to WebKit, so the page still gets its own key release.
    return FALSE;
}

void Page::forwardKey (const GdkEventKey& event)
{
    std::string body;
    // One byte for press (1) or release (0), then keycode, modifier state and time; the receiver
    // must read them in this order.
    body.push_back (event.type == GDK_KEY_PRESS ? 1 : 0);
    ry::wire::putU32 (body, event.hardware_keycode);
    ry::wire::putU32 (body, event.state);
    ry::wire::putU32 (body, event.time);
    channel.send (ry::wire::toComponent::key, body);
}

// Main thread (GTK's). Accelerated, the death may well be the driver's doing and a reload would only repeat it.
void Page::onWebProcessTerminated (WebKitWebView* view, WebKitWebProcessTerminationReason, void* self)
{
    auto& page = *static_cast<Page*> (self);
    if (page.accelerated)
        page.channel.send (ry::wire::toComponent::webGone, {});
    else
        webkit_web_view_reload (view);
}

} // namespace ryhelper
