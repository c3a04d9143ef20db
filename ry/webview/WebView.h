#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ry
{

/** A web view that shows pages served from memory and talks to them over an event bridge.

    The page sees `window.__JUCE__.backend` with emitEvent (id, object), addEventListener (id, fn) returning a handle,
    and removeEventListener (handle). Events the page emits reach the listener registered for their id, on the message
    thread, as a juce::var; events emitted from here reach the page's listeners as parsed objects.

    The interface mirrors the framework's newer web browser component (options, resource provider, native
    integration), so an editor written against it can move to that class unchanged where it exists. On Linux the page
    runs in a helper process (WebKitGTK) embedded into this component. If the helper dies, the page-lost listener is
    told and a new helper is started at once, which loads the last address again (the page is back within about two
    seconds); meanwhile, and for good if the helper cannot start or keeps dying before its page shows, the component
    paints its background. Keys the page does not use go on to the application window that holds the component.

    The helper composites the page with OpenGL where the machine has a hardware renderer that does it well, and in
    software otherwise (RY_WEBVIEW_GPU=on or off forces either). Some drivers fail at it: if the web process of a
    page composited with OpenGL dies (or the helper itself), or the page stays silent for 10 s before its first
    event (asking for no file either), the component takes the driver to have failed, reports the page lost and
    starts a helper drawing in software; every view of this process does so from then on. A page shown here is
    therefore expected to send an event soon after it loads (the face's "ready"). */
class WebView : public juce::Component
{
public:
    /** A file served to the page. */
    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    /** Answers a request path ("/", "/index.html?v=3", ...) with a file, or with nothing (the page gets a 404).
        Called on a reader thread, not the message thread: it must be safe there, and must never wait for the
        message thread (the component's destructor waits for that reader). */
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& path)>;
    using EventListener = std::function<void (const juce::var& object)>;

    enum class Backend { defaultBackend, webview2 };

    class Options
    {
    public:
        /** Settings for the Windows view; on Linux the user-data folder and background colour are taken from here
            too, since they mean the same there. */
        class WinWebView2
        {
        public:
            WinWebView2 withUserDataFolder (const juce::File& folder) const;
            WinWebView2 withBackgroundColour (juce::Colour colour) const;

            juce::File userDataFolder;
            juce::Colour backgroundColour { juce::Colours::white };
        };

        Options withBackend (Backend b) const;
        Options withWinWebView2Options (const WinWebView2& o) const;
        Options withNativeIntegrationEnabled (bool enabled = true) const;
        Options withKeepPageLoadedWhenBrowserIsHidden() const;
        Options withResourceProvider (ResourceProvider provider,
                                      std::optional<juce::String> allowedOrigin = std::nullopt) const;
        Options withEventListener (const juce::Identifier& eventId, EventListener listener) const;

        /** Called on the message thread when the page is gone with its helper (crashed, killed): whatever the page
            had begun is over. A new helper is being started; its page reports itself as a fresh page would. */
        Options withPageLostListener (std::function<void()> listener) const;

        Backend backend = Backend::defaultBackend;
        WinWebView2 winWebView2;
        bool nativeIntegration = false;
        bool keepPageLoadedWhenHidden = false;
        ResourceProvider resourceProvider;
        std::optional<juce::String> allowedOrigin;
        std::map<juce::Identifier, EventListener> eventListeners;
        std::function<void()> pageLost;
    };

    explicit WebView (const Options& options);
    ~WebView() override;

    /** The address at which the page asks the resource provider for files; "/" there maps to the provider's "/". */
    static juce::String getResourceProviderRoot();

    void goToURL (const juce::String& url);

    /** Sends an event to the page's listeners for eventId, unless this component is not showing (then it is dropped). */
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object);

    /** Whether the page is on screen as far as its window knows: false while the window that holds it is unmapped,
        minimised or fully covered, even when this component still counts as showing (a host that closes its window
        without destroying the editor). True until the page's side has said otherwise, and when it is gone. */
    bool isPageShown() const;

    /** True once a page composited with OpenGL failed in this process: all helpers started since draw in software.
        Any thread may ask. */
    static bool drawsInSoftwareAfterFailure();

    /** Called on the message thread whenever isPageShown() changes. */
    std::function<void()> onPageShownChanged;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebView)
};

} // namespace ry
