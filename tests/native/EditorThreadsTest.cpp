// The editor's side against the audio thread: records (with the engine's report and spectrum) and face events
// (parameter sets, gestures, engine messages, the face's text) on one thread while another processes audio. Run in a
// ThreadSanitizer build, this is what shows the two sides share nothing but atomics and uiLock.

#include <gtest/gtest.h>

#include <thread>

#include "ry/shell/FaceEvents.h"
#include "ry/shell/StateStream.h"

namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    juce::var holder (o);
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return holder;
}

void processBlocks (ry::ShellProcessor& p, int blocks, std::atomic<bool>& done)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.4f * std::sin (0.9f * (float) (b * 256 + i)));
        p.processBlock (buffer, midi);
    }
    done = true;
}
} // namespace

TEST (EditorThreads, RecordsAndEventsRunBesideProcessing)
{
    ry::ShellProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    juce::StringArray grabbedIds;
    int readies = 0;
    ry::FaceEvents events (p, { grabbedIds, [&] { ++readies; }, [] (int, int) {} });

    std::atomic<bool> done { false };
    std::thread audio (processBlocks, std::ref (p), 1500, std::ref (done));

    const char* listen[] { "cut", "band", "off" };
    int records = 0;
    for (int i = 0; ! done; ++i)
    {
        const auto r = ry::StateStream::record (p, i % 10 == 0, 1.0);
        records += r["x"]["spec"].size() == 64 ? 1 : 0;

        events.handle (object ({ { "t", "grab" }, { "id", "thr" }, { "v", i % 2 == 0 } }));
        events.handle (object ({ { "t", "set" }, { "id", "thr" }, { "v", -(i % 60) } }));
        events.handle (object ({ { "t", "set" }, { "id", "bypass" }, { "v", i % 7 == 0 } }));
        events.handle (object ({ { "t", "msg" }, { "v", object ({ { "type", "set" }, { "k", "listen" }, { "v", listen[i % 3] } }) } }));
        events.handle (object ({ { "t", "ui" }, { "v", juce::String (i) } }));
    }
    audio.join();
    ry::FaceEvents::endGestures (p, grabbedIds);

    EXPECT_GT (records, 0);
    const auto last = ry::StateStream::record (p, true, 1.0);
    for (const auto& band : *last["x"]["spec"].getArray())
        EXPECT_TRUE (std::isfinite ((double) band));
    EXPECT_TRUE (std::isfinite ((double) last["rms"]));
}
