#include "AudioThread.h"

#include <atomic>
#include <thread>

#include <juce_events/juce_events.h>

namespace
{
constexpr int settleMilliseconds = 50;
}

void runOnAudioThread (const std::function<void()>& work, const std::function<bool()>& alongside)
{
    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
            work();
            done = true;
        });

    bool more = alongside != nullptr;

    while (! done)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        if (more)
            more = alongside();
    }

    audio.join();

    // Host and plug-in timers pass on what the audio thread left them (the VST3 host's parameter echo runs at 60 Hz).
    juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMilliseconds);
}
