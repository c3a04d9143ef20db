// The whole editor at work, for bench/editor-load.sh: K processors, each with its editor open in a window and its own
// audio thread feeding it the demo voice in real time (512-sample blocks at 48 kHz), so the face animates as it does
// with audio playing. Prints "READY <pid>" once the windows are up, and quits after --seconds=N (default: never).
//   zuzov_editor_load [--editors=K] [--seconds=N]

#include <chrono>
#include <iostream>
#include <thread>

#include <unistd.h>

#include "DemoVoice.h"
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

class Window : public juce::DocumentWindow
{
public:
    Window (juce::AudioProcessorEditor* editor, int index)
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
        for (const auto& arg : getCommandLineParameterArray())
        {
            if (arg.startsWith ("--editors="))
                editors = juce::jmax (0, arg.fromFirstOccurrenceOf ("=", false, false).getIntValue());
            else if (arg.startsWith ("--seconds="))
                seconds = arg.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        }

        voice = zuzov::demo::makeVoice (6.0, rate).samples;
        for (int i = 0; i < editors; ++i)
        {
            players.push_back (std::make_unique<Playing> (voice));
            windows.push_back (std::make_unique<Window> (players.back()->processor.createEditorIfNeeded(), i));
        }
        std::cout << "READY " << (int) getpid() << std::endl;

        if (seconds > 0)
            juce::Timer::callAfterDelay (seconds * 1000, [] { quit(); });
    }

    void shutdown() override
    {
        windows.clear();
        players.clear();
    }

private:
    std::vector<float> voice;
    std::vector<std::unique_ptr<Playing>> players;
    std::vector<std::unique_ptr<Window>> windows;
};

// START_JUCE_APPLICATION is refused in code compiled as a plug-in: this is what it would expand to.
int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new EditorLoadApp(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
