// A window with one ry::WebView showing the in-memory test site, driven through one scenario per run and judged from
// the inside (what the page reports, what the component shows, whether the message thread keeps running). The
// wrapper script starts it under Xvfb and does what needs the outside: screenshots, real keys, killing the app.
//
//   webview_testapp SCENARIO [--launches=N] [--data=FOLDER]
//     page           the page loads from memory and reports it; an object goes to the page and comes back parsed;
//                    closing is bounded and reaps the helper. --launches is how often the page ran before with
//                    this data folder (local storage).
//     helper-killed  the helper dies again and again (killed with SIGKILL, SIGABRT or SIGTERM right after the view
//                    was resized): each time the component reports the page lost and the page comes back by itself
//                    in a new helper, with the message thread running all along.
//     helper-stopped the helper is stopped (SIGSTOP) while large events stream at 100 Hz: the message thread does not
//                    block, memory does not grow, and closing still ends in bounded time.
//     no-helper      run from a folder without the helper: the component shows its background, nothing hangs.
//     gpu-web-died   (with RY_WEBVIEW_GPU=on) the page composites with OpenGL until its web process is killed; then
//                    the page comes back drawn in software, and so does the page of a view opened afterwards.
//     gpu-helper-died the same, the helper killed instead of its web process.
//     gpu-slow-page  (with RY_WEBVIEW_GPU=on) every file takes 2.5 s to serve, so the page reports ready long after
//                    the wait for a silent page: it is not given up on while it keeps asking for files.
//     gpu-never-ready (with RY_WEBVIEW_GPU=on) the page is withheld, so it never reports: after the wait for it the
//                    helper is replaced by one drawing in software, which shows the page once it is served.
//     hold           prints READY with the helper's pid and the view's screen bounds, then KEY lines for the keys the
//                    page sees and WINDOWKEY lines for those a key listener on the window gets; runs until killed.
//     bench          for bench/webview-bench.sh, not a test: prints FIGURES (start to the page's first frames, event
//                    round trips one after another, the CPU the helper and each of WebKit's processes took until
//                    then), then HOLD with the helper's pid; runs until killed.
// Prints PASS or FAIL: reason; exits 0 on PASS.

#include "TestPages.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <vector>

namespace webviewtest
{

const juce::Colour background { 0xffc03020 };

struct Child
{
    int pid = 0;
    juce::String name; // the kernel's 15-character command name
};

/** The processes whose parent is `parent`, from /proc/PID/stat: "pid (name) state parent ...". */
std::vector<Child> childrenOf (int parent)
{
    std::vector<Child> children;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();

        if (juce::StringArray::fromTokens (afterName, " ", "")[1].getIntValue() == parent)
            children.push_back (
                { entry.getFile().getFileName().getIntValue(),
                  stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false) });
    }
    return children;
}

/** The pid of our helper child, or 0. */
int findHelperPid()
{
    for (const auto& child : childrenOf ((int) getpid()))
        if (child.name.startsWith ("ry-webview-help"))
            return child.pid;

    return 0;
}

/** The CPU time a process has had so far, all its threads, in ms: the scheduler's own count, which does not miss
    short wake-ups the way the tick-sampled times do. 0 once it has gone. */
double cpuMsOf (int pid)
{
    double ns = 0;
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/task"), false,
                                                           "*", juce::File::findDirectories))
        ns += task.getFile()
                  .getChildFile ("schedstat")
                  .loadFileAsString()
                  .upToFirstOccurrenceOf (" ", false, false)
                  .getDoubleValue();
    return ns / 1.0e6;
}

/** The helper's CPU so far and each of its children's (WebKit's processes), as "name=ms" words. */
juce::String helperTreeCpu (int helperPid)
{
    juce::String out = "helper=" + juce::String (juce::roundToInt (cpuMsOf (helperPid)));

    for (const auto& child : childrenOf (helperPid))
    {
        const auto& name = child.name;
        const auto shortName = name.startsWith ("WebKitWebProc")   ? juce::String ("web")
                               : name.startsWith ("WebKitNetwork") ? juce::String ("network")
                                                                   : name.removeCharacters (" =");
        out << " " << shortName << "=" << juce::roundToInt (cpuMsOf (child.pid));
    }

    return out;
}

/** The helper's web process (WebKit's, where the page runs and is composited), or 0. */
int webProcessOf (int helperPid)
{
    for (const auto& child : childrenOf (helperPid))
        if (child.name.startsWith ("WebKitWebProc"))
            return child.pid;

    return 0;
}

/** Whether a process composites with OpenGL, from its threads' names. WebKit's web process runs its threaded
    compositor (the kernel keeps the name's last 15 characters) only when it composites with OpenGL; under Xvfb that is
    Mesa's software renderer, whose worker threads show by name too, but only on a machine with more than one core
    free to the process: given one, Mesa renders on the calling thread and starts none. The mapped libraries tell
    nothing: both ways of drawing load the GL driver. */
bool drawsWithOpenGl (int pid)
{
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/task"), false,
                                                           "*", juce::File::findDirectories))
    {
        const auto thread = task.getFile().getChildFile ("comm").loadFileAsString().trim();
        if (thread.startsWith ("llvmpipe") || thread.endsWith ("Compositor"))
            return true;
    }

    return false;
}

/** How long the calling thread has waited, runnable, for a core so far, in ms (the scheduler's own count). A gap
    in its work minus this is time it was blocked or busy: what a stall is, whatever else the machine runs. */
double runQueueWaitMs()
{
    const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/thread-self/schedstat").loadFileAsString(),
                                                       " ", "");
    return fields[1].getDoubleValue() / 1.0e6;
}

/** True while the process exists, zombie included (a zombie would mean nobody reaped it). */
bool processExists (int pid)
{
    return pid > 0 && juce::File ("/proc/" + juce::String (pid)).isDirectory();
}

juce::var pingObject()
{
    auto* nested = new juce::DynamicObject();
    nested->setProperty ("deep", juce::Array<juce::var> { 1, 2.5, true, juce::var(), "x" });

    auto* o = new juce::DynamicObject();
    o->setProperty ("n", 42);
    o->setProperty ("text",
                    juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9llo \"quoted\" \\ \xe2\x80\xa8 line\nbreak")));
    o->setProperty ("nested", juce::var (nested));
    o->setProperty ("empty", juce::Array<juce::var>());
    return juce::var (o);
}

/** Keys that reach the window (the application around the web view), as a host's window would get them. */
struct WindowKeys : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        std::cout << "WINDOWKEY " << key.getTextDescription() << std::endl;
        return false;
    }
};

class Scenario : private juce::Timer
{
public:
    Scenario (juce::String scenarioName, int expectedLaunches, juce::File dataFolder,
              std::function<void (int)> whenDone)
        : name (std::move (scenarioName)),
          launches (expectedLaunches),
          data (std::move (dataFolder)),
          done (std::move (whenDone))
    {
        window = std::make_unique<juce::DocumentWindow> ("ry web view test", juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentOwned (makeView().release(), false);
        window->setBounds (100, 100, 640, 400);
        window->setVisible (true);
        window->addKeyListener (&windowKeys);
        started = juce::Time::getMillisecondCounterHiRes();
        lastWaitedMs = runQueueWaitMs();
        startTimer (10);
    }

private:
    std::unique_ptr<ry::WebView> makeView()
    {
        auto options = ry::WebView::Options()
                           .withNativeIntegrationEnabled()
                           .withKeepPageLoadedWhenBrowserIsHidden()
                           .withWinWebView2Options (
                               ry::WebView::Options::WinWebView2().withUserDataFolder (data).withBackgroundColour (
                                   background))
                           .withResourceProvider (
                               [this, serve = provider()] (const juce::String& path)
                               {
                                   if (name == "gpu-slow-page")
                                       juce::Thread::sleep (2500);
                                   return withholdPage ? std::nullopt : serve (path);
                               })
                           .withEventListener ("ready", [this] (const juce::var& v) { onReady (v); })
                           .withEventListener ("echo", [this] (const juce::var& v) { onEcho (v); })
                           .withEventListener ("key", [] (const juce::var& v) { say ("KEY " + v["key"].toString()); })
                           .withEventListener ("removedListenerCalled", [this] (const juce::var&)
                                               { fail ("a removed page listener was called"); })
                           .withPageLostListener ([this] { ++pagesLost; });

        auto view = std::make_unique<ry::WebView> (options);
        view->goToURL (ry::WebView::getResourceProviderRoot());
        return view;
    }

    ry::WebView& view() { return *static_cast<ry::WebView*> (window->getContentComponent()); }

    static void say (const juce::String& line) { std::cout << line << std::endl; }

    double elapsedMs() const { return juce::Time::getMillisecondCounterHiRes() - started; }

    void finish (int code, const juce::String& line)
    {
        if (finished)
            return;

        finished = true;
        say (line);
        stopTimer();
        done (code);
    }

    void fail (const juce::String& why) { finish (1, "FAIL " + name + ": " + why); }
    void pass() { finish (0, "PASS " + name); }

    void onReady (const juce::var& report)
    {
        if (name == "helper-killed")
            return readyAgain();

        if (name.startsWith ("gpu-"))
            return gpuReady();

        if (ready)
            return;

        ready = true;
        readyAtMs = elapsedMs();
        if (name == "bench")
            cpuToReady = helperTreeCpu (findHelperPid());
        say ("ready after " + juce::String (juce::roundToInt (readyAtMs))
             + " ms: " + juce::JSON::toString (report, true));

        if (name == "page")
            checkReadyReport (report);
        else if (name == "helper-stopped")
            killHelper (SIGSTOP);
        else if (name == "hold")
            announce();
        else if (name == "bench")
            ping();
        else
            fail ("the page loaded although there is no helper");
    }

    void checkReadyReport (const juce::var& r)
    {
        if (r["css"].toString() != "123px")
            return fail ("the style sheet was not applied");
        if (! (bool) r["script"])
            return fail ("the classic script did not run");
        if ((int) r["module"] != 7)
            return fail ("the module script or its import did not run");
        if ((int) r["missing"] != 404)
            return fail ("a missing file did not give 404");
        if (! (bool) r["secure"])
            return fail ("the page is not a secure context");
        if ((int) r["width"] != view().getWidth() || (double) r["fontPx"] != 16.0)
            return fail ("the page is not drawn at the component's scale: " + r["width"].toString()
                         + " CSS pixels wide");
        if ((int) r["launches"] != launches)
            return fail ("local storage held " + r["launches"].toString() + " launches, expected "
                         + juce::String (launches));

        pingSentMs = juce::Time::getMillisecondCounterHiRes();
        view().emitEventIfBrowserIsVisible ("ping", pingObject());
    }

    void ping()
    {
        pingSentMs = juce::Time::getMillisecondCounterHiRes();
        view().emitEventIfBrowserIsVisible ("ping", pingObject());
    }

    void benchEcho()
    {
        roundTrips.push_back (juce::Time::getMillisecondCounterHiRes() - pingSentMs);
        if (roundTrips.size() < 300)
            return ping();

        std::sort (roundTrips.begin(), roundTrips.end());
        say ("FIGURES ready_ms=" + juce::String (juce::roundToInt (readyAtMs))
             + " round_trip_median_ms=" + juce::String (roundTrips[roundTrips.size() / 2], 2) + " round_trip_p95_ms="
             + juce::String (roundTrips[roundTrips.size() * 95 / 100], 2) + " cpu_to_ready_ms " + cpuToReady);
        say ("HOLD pid=" + juce::String (findHelperPid()));
    }

    void onEcho (const juce::var& echo)
    {
        if (name == "bench")
            return benchEcho();

        if (echoed || name != "page")
            return;

        echoed = true;
        say ("round trip " + juce::String (juce::Time::getMillisecondCounterHiRes() - pingSentMs, 2) + " ms");

        if (echo["type"].toString() != "object")
            return fail ("the page got a " + echo["type"].toString() + ", not an object");
        if (juce::JSON::toString (echo["got"], true) != juce::JSON::toString (pingObject(), true))
            return fail ("the echo differs: " + juce::JSON::toString (echo["got"], true));

        echoAtMs = elapsedMs();
    }

    /** helper-killed: every page that comes up is killed again, until enough have come back. */
    void readyAgain()
    {
        const auto now = elapsedMs();

        if (killedAtMs > 0)
        {
            say ("page back " + juce::String (juce::roundToInt (now - killedAtMs)) + " ms after the kill");
            if (pagesLost != kills)
                return fail (juce::String (pagesLost) + " pages reported lost after " + juce::String (kills)
                             + " kills");
        }

        if (kills == killsWanted)
            return closeAndCheck();

        // A resize just before the death leaves the framework's embedding with calls queued about the helper's
        // window: they must not outlive it.
        window->setSize (window->getWidth() + (kills % 2 == 0 ? 16 : -16), window->getHeight());
        const int signals[] { SIGKILL, SIGABRT, SIGTERM };
        killHelper (signals[kills % 3]);
        ++kills;
    }

    void killHelper (int signal)
    {
        helperPid = findHelperPid();
        if (helperPid == 0)
            return fail ("no helper process found");

        kill (helperPid, signal);
        killedAtMs = elapsedMs();
        rssAtKillKb = residentKb();
    }

    static int residentKb()
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();
        return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getIntValue();
    }

    /** A frame of about 100 kB, as a page that stopped reading would leave them piling up. */
    static juce::var bulkyObject (int n)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("n", n);
        o->setProperty ("p", juce::String::repeatedString ("0123456789", 10000));
        return juce::var (o);
    }

    void announce()
    {
        const auto area = view().getScreenBounds();
        say ("READY pid=" + juce::String (findHelperPid()) + " x=" + juce::String (area.getX())
             + " y=" + juce::String (area.getY()) + " w=" + juce::String (area.getWidth())
             + " h=" + juce::String (area.getHeight()));
    }

    bool showsBackground()
    {
        if (view().getNumChildComponents() != 0)
            return false;

        const auto snapshot = view().createComponentSnapshot (view().getLocalBounds());
        return snapshot.getPixelAt (snapshot.getWidth() / 2, snapshot.getHeight() / 2) == background;
    }

    /** Closes the window and checks that doing so is bounded and leaves no helper behind. A helper that quits when
        asked takes a fraction of the limit; one that cannot (stopped) is killed after 1.2 s. What the limit leaves
        beyond that, for a helper quitting or being reaped, grows by as long again as this machine took to start the
        first helper and show its window (pages some scenarios hold back take no part): a loaded machine is slower at
        both, and a close that waits on the helper without bound still fails. */
    void closeAndCheck (double limitMs = 1500)
    {
        limitMs += firstShownMs;
        const auto pid = findHelperPid();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        window.reset();
        const auto closeMs = juce::Time::getMillisecondCounterHiRes() - t0;
        say ("closing took " + juce::String (juce::roundToInt (closeMs)) + " ms (limit "
             + juce::String (juce::roundToInt (limitMs)) + " ms)");

        if (closeMs > limitMs)
            return fail ("closing took " + juce::String (juce::roundToInt (closeMs)) + " ms");
        if (processExists (pid))
            return fail ("the helper " + juce::String (pid) + " is still there after closing");

        pass();
    }

    void timerCallback() override
    {
        // The gap since the last tick, less the time the thread waited for a core: what is left is time it was
        // blocked or kept busy, the stall the scenarios look for, however many processes share the machine.
        const auto now = elapsedMs();
        const auto waited = runQueueWaitMs();
        const auto gap = now - lastTickMs - (waited - lastWaitedMs);
        lastTickMs = now;
        lastWaitedMs = waited;

        if (firstShownMs == 0 && window != nullptr && view().getNumChildComponents() != 0)
            firstShownMs = now;

        // The gpu scenarios start pages composited by Mesa's software renderer, slow on a loaded machine.
        if (now > (name == "hold" || name == "bench" || name.startsWith ("gpu-") ? 120000 : 45000))
            return fail ("timed out");

        if (name == "page" && echoAtMs > 0 && now > echoAtMs + 300)
            return closeAndCheck();

        if (name == "helper-killed" && killedAtMs > 0)
            return afterKill (now, gap);

        if (name == "helper-stopped" && killedAtMs > 0)
            return whileStopped (now, gap);

        if (name == "no-helper" && now > 1500)
            return withoutHelper();

        if (name.endsWith ("-died") && gpuStage == GpuStage::drawing)
            return killOnceOnOpenGl (now);

        if (name == "gpu-never-ready" && gpuStage == GpuStage::starting)
            return whilePageWithheld (now);
    }

    /** The gpu scenarios' steps, each entered when the page reports ready (whilePageWithheld skips the first). */
    enum class GpuStage { starting, drawing, fellBack, reopened };

    void gpuReady()
    {
        const auto helper = findHelperPid();
        const auto web = webProcessOf (helper);

        if (gpuStage == GpuStage::starting)
        {
            if (ry::WebView::drawsInSoftwareAfterFailure())
                return fail ("software was chosen after a failure before any failure");
            readyAtMs = elapsedMs();
            firstHelperPid = helper;
            if (name == "gpu-slow-page")
                return slowPageReady();
            gpuStage = GpuStage::drawing;
            return;
        }

        // No web process answered a page only when it is gone again; the steps below need one.
        if (web == 0)
            return fail ("the page reported ready with no web process under helper " + juce::String (helper));

        if (gpuStage == GpuStage::fellBack)
        {
            if (pagesLost != 1)
                return fail (juce::String (pagesLost) + " pages reported lost by the failure");
            if (! ry::WebView::drawsInSoftwareAfterFailure() || helper == firstHelperPid)
                return fail ("the failed helper was not replaced with one drawing in software");
            if (drawsWithOpenGl (web))
                return fail ("the page after the failure still composites with OpenGL");

            // A host closes the editor and opens it again: the page is drawn in software at once.
            say ("page back in software " + juce::String (juce::roundToInt (elapsedMs() - killedAtMs))
                 + " ms after the failure");
            gpuStage = GpuStage::reopened;
            window->setContentOwned (makeView().release(), false);
            return;
        }

        if (drawsWithOpenGl (web))
            return fail ("a view opened after the failure composites with OpenGL");
        closeAndCheck();
    }

    void slowPageReady()
    {
        say ("slow page ready after " + juce::String (juce::roundToInt (readyAtMs)) + " ms");
        if (readyAtMs < 13000)
            return fail ("the page was served too fast to outlast the wait for a silent page");
        if (pagesLost != 0 || ry::WebView::drawsInSoftwareAfterFailure())
            return fail ("a page still loading its files was given up on");
        closeAndCheck();
    }

    void killOnceOnOpenGl (double now)
    {
        const auto web = webProcessOf (firstHelperPid);
        if (web == 0 || ! drawsWithOpenGl (web))
        {
            if (now > readyAtMs + 15000)
                fail ("the page forced to composite with OpenGL does not");
            return;
        }

        kill (name == "gpu-helper-died" ? firstHelperPid : web, SIGKILL);
        killedAtMs = now;
        gpuStage = GpuStage::fellBack;
    }

    void whilePageWithheld (double now)
    {
        if (pagesLost == 0)
        {
            firstHelperPid = findHelperPid();
            return;
        }

        // The wait for the page is 10 s; the replacement follows at once.
        say ("page lost " + juce::String (juce::roundToInt (now)) + " ms after the start");
        if (now < 9000)
            return fail ("the page was given up on after " + juce::String (juce::roundToInt (now)) + " ms");

        killedAtMs = now;
        gpuStage = GpuStage::fellBack;
        withholdPage = false;
        view().goToURL (ry::WebView::getResourceProviderRoot());
    }

    void afterKill (double now, double gap)
    {
        // Events keep going out as an editor's timer would send them; none of it may block or crash.
        view().emitEventIfBrowserIsVisible ("ping", pingObject());

        // Far above a busy machine's jitter, far below what waiting on the dead helper would cost.
        if (gap > 1000)
            return fail ("the message thread stalled for " + juce::String (juce::roundToInt (gap)) + " ms");

        // Dying takes a loaded machine a while (SIGABRT writes its core first); a helper never reaped is the fault.
        if (now > killedAtMs + 10000 && processExists (helperPid))
            return fail ("the dead helper " + juce::String (helperPid) + " was not reaped");

        if (now > killedAtMs + 20000)
            return fail ("the page did not come back within 20 s of kill " + juce::String (kills));
    }

    void whileStopped (double now, double gap)
    {
        view().emitEventIfBrowserIsVisible ("bulk", bulkyObject (++sent));

        if (gap > 1000)
            return fail ("the message thread stalled for " + juce::String (juce::roundToInt (gap)) + " ms");

        if (now < killedAtMs + 3000)
            return;

        // Unbounded queueing would have kept all of them: about 30 MB by now.
        const auto grownKb = residentKb() - rssAtKillKb;
        say (juce::String (sent) + " frames sent to the stopped helper; memory grew by " + juce::String (grownKb)
             + " kB");

        if (grownKb > 10000)
            return fail ("memory grew by " + juce::String (grownKb) + " kB while the helper was stopped");

        closeAndCheck (2500);
    }

    void withoutHelper()
    {
        if (! showsBackground())
            return fail ("the component does not show its background");

        view().emitEventIfBrowserIsVisible ("ping", pingObject());
        view().goToURL (ry::WebView::getResourceProviderRoot());
        closeAndCheck();
    }

    juce::String name;
    int launches;
    juce::File data;
    std::function<void (int)> done;
    WindowKeys windowKeys;
    std::unique_ptr<juce::DocumentWindow> window;
    double started = 0, lastTickMs = 0, lastWaitedMs = 0, firstShownMs = 0, readyAtMs = 0, pingSentMs = 0, echoAtMs = 0,
           killedAtMs = 0;
    std::vector<double> roundTrips;
    int helperPid = 0, rssAtKillKb = 0, sent = 0, kills = 0, pagesLost = 0;
    static constexpr int killsWanted = 6;
    bool ready = false, echoed = false, finished = false;
    GpuStage gpuStage = GpuStage::starting;
    int firstHelperPid = 0;
    std::atomic<bool> withholdPage { name == "gpu-never-ready" }; // read on the view's reader thread
    juce::String cpuToReady; // bench: the helper's and WebKit's CPU from their start to the page's "ready"
};

} // namespace webviewtest

/** A real application, so that JUCE treats X errors and threads as an app's (a plug-in leaves them to its host). */
class TestApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "webview_testapp"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();
        int launches = 0;
        juce::File data;

        for (auto& arg : args)
        {
            if (arg.startsWith ("--launches="))
                launches = arg.fromFirstOccurrenceOf ("=", false, false).getIntValue();
            else if (arg.startsWith ("--data="))
                data = juce::File (arg.fromFirstOccurrenceOf ("=", false, false));
        }

        if (args.isEmpty())
        {
            std::cerr << "usage: webview_testapp page|helper-killed|helper-stopped|no-helper|gpu-web-died|"
                         "gpu-helper-died|gpu-never-ready|gpu-slow-page|hold|bench [--launches=N] [--data=FOLDER]\n";
            setApplicationReturnValue (2);
            quit();
            return;
        }

        scenario = std::make_unique<webviewtest::Scenario> (args[0], launches, data,
                                                            [this] (int code)
                                                            {
                                                                setApplicationReturnValue (code);
                                                                quit();
                                                            });
    }

    void shutdown() override { scenario.reset(); }

private:
    std::unique_ptr<webviewtest::Scenario> scenario;
};

// START_JUCE_APPLICATION is refused in code compiled as a plug-in: this is what it would expand to.
int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new TestApp(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
