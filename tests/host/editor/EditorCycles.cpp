#include "EditorCycles.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <unistd.h>

#include "Footprint.h"
#include "HostParameters.h"
#include "ProcessTree.h"
#include "TestSignal.h"

namespace editorhost
{

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The edition's design size, which the editor opens at on a screen this large when no scale was saved, and the size
// the first cycle resizes it to (a quarter larger), which every later editor must open at.
juce::Rectangle<int> designSizeOf (Edition edition)
{
    return edition == Edition::full ? juce::Rectangle<int> (1120, 600) : juce::Rectangle<int> (900, 560);
}

constexpr const char* helperFile = "ry-webview-helper";
constexpr const char* helperCommand = "ry-webview-help"; // the kernel keeps 15 characters of a command's name

constexpr int helperStartMs = 10000;
constexpr int paintMs = 30000;
constexpr int goneMs = 5000;
constexpr int settleMs = 600;

// A leak of an editor's worth per cycle would show as a steady climb; allocator caches and the framework's lazily
// made tables do not grow with the number of cycles.
constexpr std::int64_t heapGrowthLimitBytes = 256 * 1024;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Turns the message loop until `done` is true or `timeoutMs` have passed; checks `done` every `stepMs`. */
template <typename Predicate>
bool waitUntil (Predicate done, int timeoutMs, int stepMs = 20)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        if (done())
            return true;

        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pump (stepMs);
    }
}

double secondsSince (double startMs)
{
    return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
}

juce::String sizeText (juce::Rectangle<int> r)
{
    return juce::String (r.getWidth()) + " x " + juce::String (r.getHeight());
}

/** The host's window around the plug-in's editor, as a plug-in host shows it; it owns the editor. */
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : DocumentWindow ("Editor host", juce::Colours::darkgrey, 0)
    {
        setUsingNativeTitleBar (false);
        setContentOwned (editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    // Message thread; closing is this host's decision, never the title bar's.
    void closeButtonPressed() override {}
};

/** Plays the test signal through the instance on a thread of its own, in real time, while editors come and go:
    hosts keep processing while the user opens and closes a plug-in window. */
class BackgroundAudio
{
public:
    explicit BackgroundAudio (juce::AudioPluginInstance& instance) : thread ([this, &instance] { run (instance); }) {}

    ~BackgroundAudio()
    {
        stopping = true;
        thread.join();
    }

private:
    // Audio thread: touches only the instance's processing and its own buffer.
    void run (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (PluginSource::channelsOf (instance), blockSize);
        juce::MidiBuffer midi;
        TestSignal signal (rate);
        const auto blockMs = 1000.0 * blockSize / rate;
        auto next = juce::Time::getMillisecondCounterHiRes();

        while (! stopping)
        {
            signal.fill (buffer, blockSize);
            instance.processBlock (buffer, midi);
            midi.clear();
            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0)
                std::this_thread::sleep_for (std::chrono::microseconds ((long long) (wait * 1000.0)));
        }
    }

    std::atomic<bool> stopping { false };
    std::thread thread;
};

/** The folder of the plug-in binary this process loaded from inside `bundle`, from the process's memory map. */
juce::File loadedBinaryFolder (const juce::File& bundle)
{
    const auto prefix = bundle.getFullPathName() + "/";

    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/maps").loadFileAsString()))
    {
        const auto path = line.fromFirstOccurrenceOf (" /", true, false).trim();

        if (path.startsWith (prefix) && path.endsWith (".so"))
            return juce::File (path).getParentDirectory();
    }

    return {};
}

std::optional<PaintedArea> paintedWithin (const Screen& screen, juce::Rectangle<int> area, juce::Image* keep = nullptr)
{
    const auto image = screen.grab (area);

    if (! image.has_value())
        return std::nullopt;

    if (keep != nullptr)
        *keep = *image;

    return PaintedArea::of (*image, image->getBounds());
}

void saveScreenshot (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (out.openedOk())
        png.writeImageToStream (image, out);
}

bool allGone (const std::vector<pid_t>& pids)
{
    return std::none_of (pids.begin(), pids.end(), [] (pid_t p) { return ProcessTree::alive (p); });
}

/** One open editor as the cycles watch it. */
struct OpenEditor
{
    std::unique_ptr<HostWindow> window;
    juce::AudioProcessorEditor* editor = nullptr;
    pid_t helper = 0;
};
} // namespace

void runEditorCycles (const PluginSource& source, const CycleOptions& options, Screen& screen, Report& report)
{
    const auto name = source.name();
    const auto prefix = name + " editor: ";
    const auto shotName = "editor-host-" + name.toLowerCase();
    juce::String error;
    auto instance = source.create (rate, blockSize, error);

    if (instance == nullptr)
    {
        report.check (prefix + "an instance to open it from", false, error);
        return;
    }

    instance->prepareToPlay (rate, blockSize);
    const auto designSize = designSizeOf (HostParameters::edition());
    const auto resizedSize = designSize.withSize (designSize.getWidth() * 5 / 4, designSize.getHeight() * 5 / 4);

    const auto binaryFolder = loadedBinaryFolder (source.bundle());
    const auto expectedHelper = binaryFolder.getChildFile (helperFile);
    const auto windowsBefore = screen.mappedTopLevelWindows();
    const auto self = getpid();

    juce::StringArray problems, resizedByFace;
    auto expectedSize = designSize;    // where the next editor must open: where the last one was when it closed
    std::vector<Footprint> footprints; // after each close
    std::vector<double> openSeconds, closeSeconds;
    int webkitProcesses = 0;

    {
        BackgroundAudio audio (*instance);

        for (int cycle = 1; cycle <= options.cycles; ++cycle)
        {
            const bool first = cycle == 1;
            const auto cycleText = "cycle " + juce::String (cycle) + ": ";
            const auto started = juce::Time::getMillisecondCounterHiRes();

            OpenEditor open;
            open.editor = instance->createEditorIfNeeded();

            if (open.editor == nullptr)
            {
                problems.add (cycleText + "the instance made no editor");
                break;
            }

            open.window = std::make_unique<HostWindow> (open.editor);

            waitUntil (
                [&]
                {
                    const auto helpers = ProcessTree::now().childrenNamed (self, helperCommand);
                    open.helper = helpers.size() == 1 ? helpers.front() : 0;
                    return open.helper != 0;
                },
                helperStartMs);

            const auto executable = open.helper != 0 ? ProcessTree::executableOf (open.helper) : juce::File();
            const bool helperBeside = open.helper != 0 && executable == expectedHelper
                                      && (binaryFolder == source.bundle() || binaryFolder.isAChildOf (source.bundle()));

            if (first)
                report.check (prefix
                                  + "opens through JUCE's hosting and starts the web view helper beside the plug-in's "
                                    ".so in the bundle",
                              helperBeside,
                              open.helper == 0
                                  ? "no helper process after " + juce::String (helperStartMs / 1000) + " s"
                                  : executable.getFullPathName() + " (pid " + juce::String (open.helper) + ")");
            else if (! helperBeside)
                problems.add (cycleText + "helper "
                              + (open.helper == 0 ? juce::String ("missing") : executable.getFullPathName()));

            const auto openedSize = open.editor->getLocalBounds();

            if (openedSize != expectedSize)
                problems.add (cycleText + "opened at " + sizeText (openedSize) + ", expected "
                              + sizeText (expectedSize));

            juce::Image shot;
            PaintedArea paint;
            const bool painted = waitUntil (
                [&]
                {
                    const auto seen = paintedWithin (screen, open.editor->getScreenBounds(), &shot);
                    paint = seen.value_or (PaintedArea {});
                    return paint.looksPainted();
                },
                paintMs, 100);
            openSeconds.push_back (secondsSince (started));

            if (first)
            {
                saveScreenshot (shot, options.artifacts.getChildFile (shotName + ".png"));
                report.check (prefix + "the page paints at " + sizeText (expectedSize),
                              painted && openedSize == expectedSize,
                              "opened at " + sizeText (openedSize) + ", " + paint.describe() + " after "
                                  + juce::String (openSeconds.back(), 2) + " s");
            }
            else if (! painted)
            {
                problems.add (cycleText + "never painted (" + paint.describe() + ")");
            }

            // The face applies its own window-size menu once it is ready (a "zoom" event), which may resize the
            // editor it opened in; what the editor ends at is what the processor remembers.
            pump (settleMs);

            if (open.editor->getLocalBounds() != openedSize)
                resizedByFace.add ("cycle " + juce::String (cycle) + " " + sizeText (openedSize) + " -> "
                                   + sizeText (open.editor->getLocalBounds()));

            if (first)
            {
                // The host resizes its side of the wrapper; the format carries it to the plug-in's editor, which
                // lays out its web view, whose helper window must follow and the page repaint at the new size.
                open.editor->setSize (resizedSize.getWidth(), resizedSize.getHeight());
                std::vector<juce::Rectangle<int>> helperWindows;
                PaintedArea whole, margins;
                const auto reachesPage = [&]
                {
                    helperWindows = screen.windowsNamed (helperFile);
                    const auto bounds = open.editor->getScreenBounds();
                    const auto all = paintedWithin (screen, bounds, &shot);
                    // The strip right of the old width: painted only if the page grew.
                    const auto strip = paintedWithin (
                        screen, bounds.withTrimmedLeft (designSize.getWidth())
                                    .withTrimmedBottom (resizedSize.getHeight() - designSize.getHeight()));
                    whole = all.value_or (PaintedArea {});
                    margins = strip.value_or (PaintedArea {});
                    const bool helperFollowed = std::any_of (helperWindows.begin(), helperWindows.end(),
                                                             [resizedSize] (auto r)
                                                             { return r.withZeroOrigin() == resizedSize; });
                    // The face fills its window: nothing of the host's black or
                    // the plug-in's background may show in the grown window.
                    return helperFollowed && bounds.withZeroOrigin() == resizedSize && whole.looksPainted()
                           && whole.drawnShare >= 0.98;
                };
                bool followed = waitUntil (reachesPage, paintMs / 2, 100);

                // JUCE 7.0.5's LV2 hosting embeds the plug-in's window in two windows of its own, and sizes the
                // inner one both from the outer component and from the plug-in's window as each changes. The two
                // orders often cross (in most runs, quiet or loaded) and leave the innermost at the old size,
                // clipping a plug-in whose own windows did follow; other hosts embed in a single window. Such a
                // window is the host's to fix, so this host does, once, and says so: what is checked is that the
                // page fills the window.
                juce::StringArray hostRepairs;
                if (! followed)
                {
                    const auto hostWindow = (unsigned long) open.window->getPeer()->getNativeHandle();

                    for (const auto& holder : screen.holdersOf (helperFile))
                    {
                        if (! screen.madeByOneClient (holder.id, hostWindow)
                            || (holder.bounds.getWidth() >= resizedSize.getWidth()
                                && holder.bounds.getHeight() >= resizedSize.getHeight()))
                            continue;

                        screen.resize (holder.id, resizedSize);
                        hostRepairs.add (sizeText (holder.bounds));
                    }

                    if (! hostRepairs.isEmpty())
                        followed = waitUntil (reachesPage, paintMs / 2, 100);
                }
                saveScreenshot (shot, options.artifacts.getChildFile (shotName + "-resized.png"));

                juce::StringArray sizes;
                for (auto r : helperWindows)
                    sizes.add (sizeText (r));

                report.check (prefix + "a resize through the wrapper to " + sizeText (resizedSize)
                                  + " reaches the page",
                              followed,
                              "editor " + sizeText (open.editor->getLocalBounds()) + ", helper window "
                                  + (sizes.isEmpty() ? juce::String ("not found") : sizes.joinIntoString (", ")) + "; "
                                  + whole.describe() + ", the grown strip " + margins.describe()
                                  + (hostRepairs.isEmpty()
                                         ? juce::String()
                                         : "; the host's own windows left at " + hostRepairs.joinIntoString (", ")
                                               + " were resized by this host"));
            }

            expectedSize = open.editor->getLocalBounds();

            // Close: everything this editor started must end with it.
            const auto tree = ProcessTree::now();
            auto ownProcesses = open.helper != 0 ? tree.descendantsOf (open.helper) : std::vector<pid_t> {};
            webkitProcesses = std::max (webkitProcesses, (int) ownProcesses.size());

            if (open.helper != 0)
                ownProcesses.push_back (open.helper);

            // JUCE 7.0.5's XEmbedComponent (the host side of the VST3 window) answers the plug-in window's
            // ConfigureNotify with an async call that holds a raw pointer to itself; closing in the same turn of the
            // loop as such a call, as right after a resize, runs it on the deleted component. Let it run first.
            pump (100);

            const auto closing = juce::Time::getMillisecondCounterHiRes();
            open.window.reset(); // deletes the editor, as a host closing the plug-in's window does
            const bool ended = waitUntil ([&] { return allGone (ownProcesses); }, goneMs, 10);
            closeSeconds.push_back (secondsSince (closing));

            if (! ended)
            {
                std::vector<pid_t> left;
                std::copy_if (ownProcesses.begin(), ownProcesses.end(), std::back_inserter (left),
                              [] (pid_t p) { return ProcessTree::alive (p); });
                problems.add (cycleText + "still running " + juce::String (goneMs / 1000)
                              + " s after the close: " + ProcessTree::now().describe (left));
            }

            pump (200);
            footprints.push_back (Footprint::now());
        }
    }

    juce::StringArray heapTrail;
    for (const auto& f : footprints)
        heapTrail.add (juce::String ((double) f.heapBytes / 1024.0, 0));
    report.note (name + " heap in kB after each close: " + heapTrail.joinIntoString (" "));

    const auto slowest = [] (const std::vector<double>& v)
    { return v.empty() ? 0.0 : *std::max_element (v.begin(), v.end()); };
    report.check (prefix + juce::String (options.cycles)
                      + " close/reopen cycles while audio runs: each opened at the size the last "
                        "one closed at ("
                      + sizeText (resizedSize)
                      + " after the resize) and painted, each close ended the helper "
                        "and its WebKit processes",
                  problems.isEmpty() && (int) footprints.size() == options.cycles,
                  problems.isEmpty()
                      ? "open to painted at most " + juce::String (slowest (openSeconds), 2)
                            + " s, close to all gone at most " + juce::String (slowest (closeSeconds), 2) + " s, "
                            + juce::String (webkitProcesses) + " WebKit processes under each helper"
                            + (resizedByFace.isEmpty()
                                   ? juce::String()
                                   : "; the face's window-size menu resized the editor after it opened: "
                                         + resizedByFace.joinIntoString (", "))
                      : problems.joinIntoString ("; "));

    // Nothing left behind: compared with the state after the second close (the first one leaves what the framework
    // makes once per process: fonts, X resources, the profile folder).
    if (footprints.size() >= 3)
    {
        const auto left = ProcessTree::now().descendantsOf (self);
        const auto& early = footprints[1];
        const auto& late = footprints.back();
        const auto windowsAfter = screen.mappedTopLevelWindows();
        const auto heapGrowth = late.heapBytes - early.heapBytes;
        const bool clean = left.empty() && late.openFiles <= early.openFiles && late.threads <= early.threads
                           && windowsAfter == windowsBefore && heapGrowth < heapGrowthLimitBytes;

        report.check (
            prefix + "nothing left behind after the cycles: no process, file, thread or window, heap growth under "
                + juce::String (heapGrowthLimitBytes / 1024) + " kB",
            clean,
            "after close 2: " + early.describe() + "; after close " + juce::String (footprints.size()) + ": "
                + late.describe() + "; heap growth " + juce::String ((double) heapGrowth / 1024.0, 0)
                + " kB; top-level windows " + juce::String (windowsBefore) + " before, " + juce::String (windowsAfter)
                + " after"
                + (left.empty() ? juce::String() : "; still running: " + ProcessTree::now().describe (left)));
    }

    instance->releaseResources();
}

} // namespace editorhost
