// The editor's side against the audio thread: records (with the engine's report and spectrum) and face events
// (parameter sets, gestures, engine messages, the face's text) on one thread while another processes audio. Run in a
// ThreadSanitizer build, this is what shows the two sides share nothing but atomics and uiLock.

#include <gtest/gtest.h>

#include <thread>

#include "ry/shell/FaceEvents.h"
#include "ry/shell/StateStream.h"

namespace
{
// Builds an event or message object from its pairs. The var takes its counted reference before any
// property is set, so the object has an owner throughout.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();
    juce::var holder (o);
    for (const auto& [key, value] : properties)
        o->setProperty (key, value);
    return holder;
}

/** A block of a sibilant-ish tone; counts the output samples that are not finite. */
int processTone (ry::ShellProcessor& p, juce::AudioBuffer<float>& buffer, int block)
{
    juce::MidiBuffer midi;
    // The tone steps 0.9 radians a sample, about 6875 Hz at 48000, and its phase runs on from one
    // block number to the next.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.4f * std::sin (0.9f * (float) (block * buffer.getNumSamples() + i)));
    p.processBlock (buffer, midi);

    // processBlock() works in place, so the buffer now holds the output; NaN and infinity both
    // count as bad.
    int bad = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            bad += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
    return bad;
}

// Returns false at the first band that is NaN or infinite. The record must hold an array at
// x.spec, because the result of getArray() is dereferenced directly.
bool finiteSpectrum (const juce::var& record)
{
    for (const auto& band : *record["x"]["spec"].getArray())
        if (! std::isfinite ((double) band))
            return false;
    return true;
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
    // Set after the last block: the editor loop runs until it sees this, and an atomic lets it
    // look without a lock.
    done = true;
}
} // namespace

TEST (EditorThreads, RecordsAndEventsRunBesideProcessing)
{
    ry::ShellProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    juce::StringArray grabbedIds, settingKeys;
    int readies = 0;
    ry::FaceEvents events (p, { grabbedIds, settingKeys, [&] { ++readies; }, [] (int, int) {} });

    std::atomic<bool> done { false };
    // 1500 blocks of 256 are 384000 samples, 8 seconds of audio at 48000, run as fast as the
    // thread can go.
    std::thread audio (processBlocks, std::ref (p), 1500, std::ref (done));

    const char* listen[] { "cut", "band", "off" };
    int records = 0;
    for (int i = 0; ! done; ++i)
    {
        const auto r = ry::StateStream::record (p, i % 10 == 0, 1.0);
        records += r["x"]["spec"].size() == 64 ? 1 : 0;

        // Even passes grab and odd ones let go, so gestures open and close beside the audio; the
        // loop may stop with one still open.
        events.handle (object ({ { "t", "grab" }, { "id", "thr" }, { "v", i % 2 == 0 } }));
        events.handle (object ({ { "t", "set" }, { "id", "thr" }, { "v", -(i % 60) } }));
        events.handle (object ({ { "t", "set" }, { "id", "bypass" }, { "v", i % 7 == 0 } }));
        events.handle (object (
            { { "t", "msg" }, { "v", object ({ { "type", "set" }, { "k", "listen" }, { "v", listen[i % 3] } }) } }));
        events.handle (object ({ { "t", "ui" }, { "v", juce::String (i) } }));
    }
    audio.join();
    // Ends a gesture the loop left open and withdraws the listen setting, once the audio thread
    // has stopped.
    ry::FaceEvents::faceGone (p, grabbedIds, settingKeys);

    // Fails if no record carried 64 bands, so the test can't pass on a loop that did nothing.
    EXPECT_GT (records, 0);
    const auto last = ry::StateStream::record (p, true, 1.0);
    for (const auto& band : *last["x"]["spec"].getArray())
        EXPECT_TRUE (std::isfinite ((double) band));
    EXPECT_TRUE (std::isfinite ((double) last["rms"]));
}

TEST (EditorThreads, RePreparesAtAnyRateBesideRecords)
{
    // Hosts prepare again at another rate, in any order and perhaps on their audio thread, with the editor open.
    ry::ShellProcessor p;
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> done { false };
    // A plain int will do: the audio thread alone writes it while running, and the read comes
    // after join().
    int badSamples = 0;
    std::thread audio (
        [&]
        {
            const double rates[] { 96000.0,  22050.0, 192000.0, 44100.0, 88200.0, 48000.0,
                                   176400.0, 32000.0, 192000.0, 22050.0, 96000.0, 44100.0 };
            juce::AudioBuffer<float> buffer (2, 256);
            // The 48 rounds go through the 12 rates four times, with 24 blocks after each prepare;
            // the order jumps both up and down.
            for (int round = 0; round < 48; ++round)
            {
                p.prepareToPlay (rates[round % 12], 256);
                for (int block = 0; block < 24; ++block)
                    badSamples += processTone (p, buffer, block);
            }
            done = true;
        });

    int records = 0, badRecords = 0;
    while (! done)
    {
        const auto r = ry::StateStream::record (p, false, 1.0);
        records += r["x"]["spec"].size() == 64 ? 1 : 0;
        badRecords += finiteSpectrum (r) ? 0 : 1;
    }
    audio.join();

    EXPECT_GT (records, 0);
    EXPECT_EQ (badRecords, 0);
    EXPECT_EQ (badSamples, 0);
}

TEST (EditorThreads, RestoresBesideProcessingAndRecords)
{
    // Hosts restore whenever they like, audio running or not: good projects, damaged ones and hostile ones.
    const auto state = [] (const juce::String& params)
    {
        juce::MemoryBlock block;
        // Packs the XML in JUCE's binary form, which setStateInformation() is given below.
        // parseXML() returns null for text that isn't well formed, so params must be.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<RYPLUGIN ui='x'>" + params + "</RYPLUGIN>"), block);
        return block;
    };
    // Two good projects stand around one with non-finite numbers, -1e999 being past the range of a
    // double, and one nested 40 elements deep.
    const juce::MemoryBlock states[] {
        state (R"(<PARAM id="freq" value="9000"/><PARAM id="thr" value="-40"/><PARAM id="bypass" value="1"/>)"),
        state (R"(<PARAM id="freq" value="nan"/><PARAM id="thr" value="inf"/><PARAM id="range" value="-1e999"/>)"),
        state (juce::String::repeatedString ("<x>", 40) + juce::String::repeatedString ("</x>", 40)),
        state (R"(<PARAM id="freq" value="2000"/><PARAM id="range" value="24"/><PARAM id="bypass" value="0"/>)"),
    };

    ry::ShellProcessor p;
    p.prepareToPlay (44100.0, 256);

    std::atomic<bool> done { false };
    int badSamples = 0;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            for (int block = 0; block < 1500; ++block)
                badSamples += processTone (p, buffer, block);
            done = true;
        });

    int lastRestoreCount = -1, restores = 0;
    for (int i = 0; ! done; ++i)
    {
        // Restoring happens on the test's thread while the other may be inside processBlock(),
        // taking the four states in turn.
        p.setStateInformation (states[i % 4].getData(), (int) states[i % 4].getSize());
        restores += 1;
        ry::StateStream::record (p, ry::StateStream::nextIsFull (p, lastRestoreCount), 1.0);
        // Checked after every restore, so a NaN or infinity from a damaged state is caught on the
        // pass that let it in.
        for (auto* ref : p.paramRefs)
            ASSERT_TRUE (std::isfinite (ref->load()));
    }
    audio.join();

    EXPECT_GT (restores, 0);
    EXPECT_EQ (badSamples, 0);
}
