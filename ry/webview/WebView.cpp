#include "WebView.h"

#include "EventJson.h"
#include "HelperLink.h"
#include "HelperProcess.h"
#include "HostWindow.h"
#include "Protocol.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace ry
{

namespace
{
/** Set once a page composited with OpenGL failed in this process (the host's session): every helper started after
    that draws in software, whatever the machine's renderer and RY_WEBVIEW_GPU say. Set on the message thread when a
    failure is judged, read there when a helper starts; atomic so that a read from another thread is still defined.
    Never cleared: the driver that failed once would fail again. */
std::atomic<bool> softwareAfterFailure { false };
} // namespace

//==============================================================================
WebView::Options::WinWebView2 WebView::Options::WinWebView2::withUserDataFolder (const juce::File& folder) const
{
    auto o = *this;
    o.userDataFolder = folder;
    return o;
}

WebView::Options::WinWebView2 WebView::Options::WinWebView2::withBackgroundColour (juce::Colour colour) const
{
    auto o = *this;
    o.backgroundColour = colour;
    return o;
}

WebView::Options WebView::Options::withBackend (Backend b) const
{
    auto o = *this;
    o.backend = b;
    return o;
}

WebView::Options WebView::Options::withWinWebView2Options (const WinWebView2& w) const
{
    auto o = *this;
    o.winWebView2 = w;
    return o;
}

WebView::Options WebView::Options::withNativeIntegrationEnabled (bool enabled) const
{
    auto o = *this;
    o.nativeIntegration = enabled;
    return o;
}

WebView::Options WebView::Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto o = *this;
    o.keepPageLoadedWhenHidden = true;
    return o;
}

WebView::Options WebView::Options::withResourceProvider (ResourceProvider provider,
                                                         std::optional<juce::String> origin) const
{
    auto o = *this;
    o.resourceProvider = std::move (provider);
    o.allowedOrigin = std::move (origin);
    return o;
}

WebView::Options WebView::Options::withEventListener (const juce::Identifier& eventId, EventListener listener) const
{
    auto o = *this;
    o.eventListeners[eventId] = std::move (listener);
    return o;
}

WebView::Options WebView::Options::withPageLostListener (std::function<void()> listener) const
{
    auto o = *this;
    o.pageLost = std::move (listener);
    return o;
}

//==============================================================================
/** The helper's side of the component: the child process, the socket and what arrives from it.

    Frames arrive on the link's reader thread. File requests are answered there, straight from the resource provider;
    the plug's window id, page events, keys the page did not use and the end of the helper are posted to the message
    thread, where the plug is embedded, listeners are called, keys are handed to the application window and, when the
    helper is gone, the page-lost listener is told and a new helper started once the old one is reaped.

    A helper compositing with OpenGL is watched: if it or its web process dies, or its page sends no event and asks for
    no file for pageReadyTimeoutMs, the driver is taken to have failed it. It is replaced at once by one drawing in
    software, and so is every helper this process starts later. */
class WebView::Impl : private juce::AsyncUpdater, private juce::Timer
{
public:
    Impl (WebView& o, const Options& opts) : owner (o), options (opts)
    {
        readyWatch.due = [this] { onReadyDue(); };
        start();
    }

    ~Impl() override
    {
        stopTimer();
        readyWatch.stopTimer();
        cancelPendingUpdate();
        retire (std::move (embedded));

        if (link != nullptr)
        {
            link->dropEvents();
            link->send (wire::toHelper::quit, {});
        }

        process.stop();

        if (link != nullptr)
            link->close();
    }

    void goToURL (const juce::String& url)
    {
        address = url;

        if (link != nullptr)
            link->send (wire::toHelper::go, url.toStdString());

        watchForReady();
    }

    void emit (const juce::Identifier& eventId, const juce::var& object)
    {
        if (link == nullptr)
            return;

        const auto id = eventId.toString();
        const auto arguments = juce::JSON::toString (id, true) + "," + juce::JSON::toString (object, true);
        link->sendEvent (wire::toHelper::emit, arguments.toStdString(), { id, FrameQueue::keysOf (object) });
    }

    void resized()
    {
        if (embedded != nullptr)
            embedded->setBounds (owner.getLocalBounds());
    }

    juce::Colour background() const { return options.winWebView2.backgroundColour; }

private:
    struct Inbox
    {
        std::optional<unsigned long> plug;
        std::vector<std::pair<juce::String, juce::var>> events;
        std::optional<bool> shown;
        std::vector<hostwindow::Key> keys;
        std::optional<bool> accelerated;
        bool webGone = false;
        bool ended = false;
    };

    /** Calls `due` once on the message thread, a while after startTimer. */
    struct OneShot : juce::Timer
    {
        std::function<void()> due;
        void timerCallback() override
        {
            stopTimer();
            due();
        }
    };

    /** Helpers in a row that died before showing their page; at this many the component stops starting new ones. */
    static constexpr int maxFailedStarts = 3;

    /** How long an accelerated helper's page may go on without sending its first event and without asking for a
        file. A page still fetching its files is making progress, however loaded the machine; one silent for this
        long is stuck. Far above a page's whole start on a busy machine (about 2 s cold); not so long that a user
        waiting before a blank editor gives up on it. */
    static constexpr int pageReadyTimeoutMs = 10000;

    static double displayScale()
    {
        auto& desktop = juce::Desktop::getInstance();
        const auto* display = desktop.getDisplays().getPrimaryDisplay();
        return (display != nullptr ? display->scale : 1.0) * (double) desktop.getGlobalScaleFactor();
    }

    juce::StringArray helperArguments() const
    {
        juce::StringArray args;
        args.add ("--parent=" + juce::String ((int) getpid()));

        const auto& folder = options.winWebView2.userDataFolder;
        if (folder != juce::File() && folder.createDirectory().wasOk())
            args.add ("--data=" + folder.getFullPathName());

        const auto c = background();
        args.add ("--background="
                  + juce::String::formatted ("%02x%02x%02x%02x", c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()));
        args.add ("--scale=" + juce::String (displayScale()));

        if (softwareAfterFailure.load())
            args.add ("--software-after-failure");
        return args;
    }

    void start()
    {
        const auto executable = HelperProcess::locate();
        if (! executable.existsAsFile())
            return;

        int ends[2];
        if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;

        const auto started = process.start (executable, helperArguments(), ends[1]);
        ::close (ends[1]);

        if (! started)
        {
            ::close (ends[0]);
            return;
        }

        pageSpoke = false;
        lastRequestMs = 0;

        link = std::make_unique<HelperLink> (
            ends[0], [this] (char type, std::string_view body) { onFrame (type, body); },
            [this] { post ([] (Inbox& in) { in.ended = true; }); });
        link->start();
    }

    // Reader thread.
    void onFrame (char type, std::string_view body)
    {
        switch (type)
        {
            case wire::toComponent::request: answer (body); break;
            case wire::toComponent::event: receiveEvent (body); break;
            case wire::toComponent::plug: receivePlug (body); break;
            case wire::toComponent::shown: post ([on = body == "1"] (Inbox& in) { in.shown = on; }); break;
            case wire::toComponent::key: receiveKey (body); break;
            case wire::toComponent::compositing:
                post ([on = body == "accelerated"] (Inbox& in) { in.accelerated = on; });
                break;
            case wire::toComponent::webGone: post ([] (Inbox& in) { in.webGone = true; }); break;
            default: break;
        }
    }

    void answer (std::string_view body)
    {
        if (body.size() < 4)
            return;

        lastRequestMs = juce::Time::getMillisecondCounter();
        const auto requestId = wire::getU32 (body.data());
        const auto path = juce::String::fromUTF8 (body.data() + 4, (int) body.size() - 4);

        std::optional<Resource> resource;
        if (options.resourceProvider)
            resource = options.resourceProvider (path);

        const auto mime = resource ? resource->mimeType.toStdString().substr (0, 255) : std::string ("text/plain");

        std::string reply;
        wire::putU32 (reply, requestId);
        wire::putU16 (reply, resource ? 200 : 404);
        reply.push_back ((char) mime.size());
        reply += mime;

        if (resource)
            reply.append (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());
        else
            reply += "Not found";

        link->send (wire::toHelper::answer, reply);
    }

    void receiveEvent (std::string_view body)
    {
        pageSpoke = true;

        const auto parsed = parseJson (juce::String::fromUTF8 (body.data(), (int) body.size()));
        const auto* pair = parsed.getArray();

        if (pair == nullptr || pair->size() != 2 || ! pair->getReference (0).isString()
            || pair->getReference (0).toString().isEmpty())
            return;

        post ([id = pair->getReference (0).toString(), object = pair->getReference (1)] (Inbox& in)
              { in.events.emplace_back (id, object); });
    }

    void receivePlug (std::string_view body)
    {
        const auto id = (unsigned long) juce::String (std::string (body)).getLargeIntValue();
        if (id != 0)
            post ([id] (Inbox& in) { in.plug = id; });
    }

    void receiveKey (std::string_view body)
    {
        if (body.size() != 13)
            return;

        hostwindow::Key key;
        key.press = body[0] != 0;
        key.keycode = wire::getU32 (body.data() + 1);
        key.state = wire::getU32 (body.data() + 5);
        key.time = wire::getU32 (body.data() + 9);
        post ([key] (Inbox& in) { in.keys.push_back (key); });
    }

    template <typename Change>
    void post (Change&& change)
    {
        {
            const std::lock_guard<std::mutex> guard (inboxLock);
            change (inbox);
        }

        triggerAsyncUpdate();
    }

    // Message thread.
    void handleAsyncUpdate() override
    {
        Inbox in;
        {
            const std::lock_guard<std::mutex> guard (inboxLock);
            std::swap (in, inbox);
        }

        if (in.ended)
        {
            // Loading the driver into the helper is as likely a cause of its death as any.
            if (helperAccelerated)
                noteFailure ("its helper died");
            helperGone();
            return;
        }

        if (in.accelerated)
        {
            helperAccelerated = *in.accelerated;
            watchForReady();
        }

        if (in.webGone && helperAccelerated)
            return fallBack ("its web process died");

        if (in.plug && embedded == nullptr)
            embed (*in.plug);

        if (in.shown && *in.shown != pageShown)
        {
            // The callback, like a listener, may delete the component: then nothing of it may be touched again.
            juce::Component::SafePointer<WebView> alive (&owner);
            setPageShown (*in.shown);
            if (alive == nullptr)
                return;
        }

        for (const auto& key : in.keys)
            hostwindow::forwardKey (owner, key);

        dispatch (in.events);
    }

    void setPageShown (bool on)
    {
        pageShown = on;
        if (owner.onPageShownChanged)
            owner.onPageShownChanged();
    }

public:
    bool isPageShown() const { return pageShown; }

private:
    void embed (unsigned long plugId)
    {
        embedded = std::make_unique<juce::XEmbedComponent> (plugId, true, false);
        owner.addAndMakeVisible (*embedded);
        embedded->setBounds (owner.getLocalBounds());
        failedStarts = 0; // this helper got as far as showing its page
        plugShown = true;
    }

    /** Takes the embedding of a helper's window out of the component. The framework's embedding answers each
        ConfigureNotify of the embedded window with a MessageManager::callAsync that holds a raw pointer to the
        embedding; deleting it at once would leave such a call, already queued, to run on freed memory (after a
        resize, say, the helper dying before the queue got to that call). So the embedding lets go of the window
        first, after which no such call can be queued for it, and is deleted by a call queued behind all of them. */
    void retire (std::unique_ptr<juce::XEmbedComponent> old)
    {
        if (old == nullptr)
            return;

        old->removeClient();
        owner.removeChildComponent (old.get());
        juce::MessageManager::callAsync ([held = std::shared_ptr<juce::XEmbedComponent> (std::move (old))] {});
    }

    void dispatch (const std::vector<std::pair<juce::String, juce::var>>& events)
    {
        // A listener may delete the component (closing the window, say): then nothing of it may be touched again.
        juce::Component::SafePointer<WebView> alive (&owner);

        for (auto& [id, object] : events)
        {
            const auto found = options.eventListeners.find (juce::Identifier (id));
            if (found == options.eventListeners.end() || ! found->second)
                continue;

            auto listener = found->second;
            listener (object);

            if (alive == nullptr)
                return;
        }
    }

    /** Starts the wait for an accelerated helper's page to speak, once a page was asked for. */
    void watchForReady()
    {
        if (helperAccelerated && address.isNotEmpty() && ! pageSpoke && ! readyWatch.isTimerRunning())
            readyWatch.startTimer (pageReadyTimeoutMs);
    }

    void onReadyDue()
    {
        if (! helperAccelerated || link == nullptr || pageSpoke)
            return;

        const auto quietMs = (int) (juce::Time::getMillisecondCounter() - lastRequestMs.load());
        if (quietMs >= 0 && quietMs < pageReadyTimeoutMs)
            return readyWatch.startTimer (pageReadyTimeoutMs - quietMs);

        fallBack ("its page did not report for " + juce::String (pageReadyTimeoutMs / 1000) + " s");
    }

    /** A page composited with OpenGL failed: from now on, helpers draw in software. */
    static void noteFailure (const juce::String& why)
    {
        if (! softwareAfterFailure.exchange (true))
            juce::Logger::writeToLog ("ry web view: a page composited with OpenGL failed (" + why
                                      + "); pages are drawn in software for the rest of this session");
    }

    /** The accelerated helper failed: it is replaced now, as if it had died, by one drawing in software. */
    void fallBack (const juce::String& why)
    {
        noteFailure (why);
        helperGone();
    }

    /** The socket closed: the helper crashed, was killed, or broke the protocol (or is being replaced). Whatever is
        left of it is killed and reaped in the background, the message thread never waiting for it; then a new one
        starts. */
    void helperGone()
    {
        retire (std::move (embedded));
        link->close();
        link.reset();
        process.killNow();
        readyWatch.stopTimer();
        helperAccelerated = false;

        // What the old helper's link posted up to its end (the end itself, when we closed it) is of no more use.
        {
            const std::lock_guard<std::mutex> guard (inboxLock);
            inbox = {};
        }

        owner.repaint();

        if (! plugShown)
            ++failedStarts;

        plugShown = false;
        startTimer (50);

        // The two callbacks below may each delete the component: nothing of it is touched after that.
        juce::Component::SafePointer<WebView> alive (&owner);

        // With no page left, nothing says it is hidden.
        if (! pageShown)
            setPageShown (true);

        if (alive != nullptr && options.pageLost)
            options.pageLost();
    }

    void timerCallback() override
    {
        if (! process.hasExited())
            return;

        stopTimer();

        if (link == nullptr && failedStarts < maxFailedStarts)
            restart();
    }

    void restart()
    {
        start();

        if (link != nullptr && address.isNotEmpty())
            link->send (wire::toHelper::go, address.toStdString());
    }

    WebView& owner;
    const Options options;
    hostwindow::ErrorGuard xErrors;
    HelperProcess process;
    std::unique_ptr<HelperLink> link;
    std::unique_ptr<juce::XEmbedComponent> embedded;
    juce::String address;   // the last address asked for, loaded again by a new helper
    bool plugShown = false; // the current helper's window is embedded
    int failedStarts = 0;
    bool helperAccelerated = false;                // the current helper composites with OpenGL (it said so)
    std::atomic<bool> pageSpoke { false };         // the current helper's page sent an event: set on the reader thread
    std::atomic<juce::uint32> lastRequestMs { 0 }; // when its page last asked for a file: set on the reader thread
    OneShot readyWatch;

    std::mutex inboxLock;
    Inbox inbox;
    bool pageShown = true;
};

//==============================================================================
WebView::WebView (const Options& options)
{
    setOpaque (true);
    impl = std::make_unique<Impl> (*this, options);
}

WebView::~WebView() = default;

juce::String WebView::getResourceProviderRoot()
{
    return juce::String (wire::scheme) + "://app/";
}

void WebView::goToURL (const juce::String& url)
{
    impl->goToURL (url);
}

void WebView::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object)
{
    if (isShowing())
        impl->emit (eventId, object);
}

bool WebView::isPageShown() const
{
    return impl->isPageShown();
}

bool WebView::drawsInSoftwareAfterFailure()
{
    return softwareAfterFailure.load();
}

void WebView::paint (juce::Graphics& g)
{
    g.fillAll (impl->background());
}

void WebView::resized()
{
    impl->resized();
}

} // namespace ry
