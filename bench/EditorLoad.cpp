// The whole editor at work, for bench/editor-load.sh: K processors, each with its editor open in a window and its own
// audio thread feeding it the demo voice in real time (512-sample blocks at 48 kHz), so the face animates as it does
// with audio playing. Prints "READY <pid>" once the windows are up, and quits after --seconds=N (default: never).
// With --first-paint it opens one editor and prints "FIRST_PAINT_MS <ms>": from asking for the editor to the first
// pixels of the face on screen (the middle of the editor showed the editor's own background, and then something
// else), then quits.
//   zuzov_editor_load [--editors=K] [--seconds=N] [--first-paint]

#include <chrono>
#include <iostream>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "DemoVoice.h"
#include "ry/shell/ShellEditor.h"
#include "ry/shell/ShellProcessor.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** One processor fed in real time from its own thread, as an audio device would. */
class Playing : private juce::Thread
{
public:
    explicit Playing (const std::vector<float>& voice) : juce::Thread ("audio"), samples (voice)
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        startThread (juce::Thread::Priority::high);
    }

    ~Playing() override { stopThread (2000); }

    ry::ShellProcessor processor;

private:
    void run() override
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (block / rate);
        auto next = std::chrono::steady_clock::now();
        size_t at = 0;

        while (! threadShouldExit())
        {
            for (int i = 0; i < block; ++i, at = (at + 1) % samples.size())
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, samples[at]);
            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    const std::vector<float>& samples;
};

/** Watches the middle of an editor on the X screen: once the editor's own background has shown there, the first
    other colour is the web view's page painting. Message thread. */
class FirstPaint : private juce::Timer
{
public:
    FirstPaint (juce::Component& e, double started) : editor (e), startedMs (started), display (XOpenDisplay (nullptr))
    {
        startTimer (2);
    }

    ~FirstPaint() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

private:
    void timerCallback() override
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - startedMs;
        if (display == nullptr || elapsed > 30000.0)
        {
            std::cout << "FIRST_PAINT_MS none" << std::endl;
            finish();
            return;
        }
        if (! editor.isShowing())
            return;

        const auto centre = editor.getScreenBounds().getCentre();
        if (auto* image = XGetImage (display, DefaultRootWindow (display), centre.x, centre.y, 1, 1, AllPlanes,
                                     ZPixmap))
        {
            const auto pixel = XGetPixel (image, 0, 0) & 0xffffff;
            XDestroyImage (image);
            const auto isBackground = pixel == (ry::ShellEditor::background & 0xffffff);
            sawBackground = sawBackground || isBackground;
            if (sawBackground && ! isBackground)
            {
                std::cout << "FIRST_PAINT_MS " << juce::roundToInt (elapsed) << std::endl;
                finish();
            }
        }
    }

    void finish()
    {
        stopTimer();
        juce::JUCEApplicationBase::quit();
    }

    juce::Component& editor;
    const double startedMs;
    Display* display;
    bool sawBackground = false;
};

class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow (juce::AudioProcessorEditor* editor, int index)
        : juce::DocumentWindow ("Editor load " + juce::String (index), juce::Colours::black, 0)
    {
        setContentOwned (editor, true);
        setTopLeftPosition (20 + 30 * index, 20 + 30 * index);
        setVisible (true);
    }
};
} // namespace

class EditorLoadApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "zuzov_editor_load"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        int editors = 1;
        int seconds = 0;
        bool firstPaint = false;
        for (const auto& arg : getCommandLineParameterArray())
        {
            if (arg == "--first-paint")
                firstPaint = true;
            else if (arg.startsWith ("--editors="))
                editors = juce::jmax (0, arg.fromFirstOccurrenceOf ("=", false, false).getIntValue());
            else if (arg.startsWith ("--seconds="))
                seconds = arg.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        }

        voice = zuzov::demo::makeVoice (6.0, rate).samples;
        for (int i = 0; i < (firstPaint ? 1 : editors); ++i)
        {
            players.push_back (std::make_unique<Playing> (voice));
            const auto startedMs = juce::Time::getMillisecondCounterHiRes();
            auto* editor = players.back()->processor.createEditorIfNeeded();
            windows.push_back (std::make_unique<EditorWindow> (editor, i));
            if (firstPaint)
                watcher = std::make_unique<FirstPaint> (*editor, startedMs);
        }
        std::cout << "READY " << (int) getpid() << std::endl;

        if (seconds > 0)
            juce::Timer::callAfterDelay (seconds * 1000, [] { quit(); });
    }

    void shutdown() override
    {
        watcher.reset();
        windows.clear();
        players.clear();
    }

private:
    std::vector<float> voice;
    std::vector<std::unique_ptr<Playing>> players;
    std::vector<std::unique_ptr<EditorWindow>> windows;
    std::unique_ptr<FirstPaint> watcher;
};

// START_JUCE_APPLICATION is refused in code compiled as a plug-in: this is what it would expand to.
int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new EditorLoadApp(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
