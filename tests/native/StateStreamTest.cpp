/*
 * Builds the records that tell the face about a processor, and checks their keys, value types and
 * contents, then the rules for which record goes out and when. Several calls leave something
 * behind: record takes the peak, nextIsFull remembers what it last saw, and the pacer keeps the
 * last record and its time. The order of calls within a test is therefore part of what it checks.
 * Full records add the face's text, the sample rate and the standalone flag to what a partial one
 * holds.
 */
#include <gtest/gtest.h>

#include "Settings.h"
#include "ry/shell/StateStream.h"

using zuzov::testing::defaultOf;

namespace
{
// The argument must hold an object, as the pointer is used unchecked. Properties come in the order
// they were added, so comparing two of these lists compares order as well as names.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    for (const auto& p : object.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    return keys;
}

ry::ParamSpec specOfKind (int kind)
{
    ry::ParamSpec spec;
    spec.kind = kind;
    return spec;
}

void play (ry::ShellProcessor& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The fixed seed gives the same noise on every run. nextFloat lies from 0 up to but not
    // including 1, so the samples run from -0.25 to just below 0.25.
    juce::Random random (7);
    for (int b = 0; b < blocks; ++b)
    {
        // The buffer is filled anew for each block, because processBlock writes its output over
        // the input.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        p.processBlock (buffer, midi);
    }
}
} // namespace

TEST (StateStream, PartialAndFullRecordsCarryTheirKeysInOrder)
{
    ry::ShellProcessor p;
    const auto partial = ry::StateStream::record (p, false, 1.0);
    const auto full = ry::StateStream::record (p, true, 1.0);

    const juce::StringArray always { "p", "x", "peak", "rms", "clip", "bpm", "playing", "ppq", "hasPos" };
    EXPECT_EQ (keysOf (partial), always);
    // The additional keys follow the partial ones, so a full record begins exactly like a partial
    // one.
    auto all = always;
    all.addArray (juce::StringArray { "ui", "sr", "standalone" });
    EXPECT_EQ (keysOf (full), all);

    EXPECT_EQ (keysOf (partial["p"]), juce::StringArray ({ "freq", "thr", "range", "bypass" }));
}

TEST (StateStream, FreshProcessorReadsItsDefaultsAndHostValues)
{
    ry::ShellProcessor p;
    const auto r = ry::StateStream::record (p, true, 1.0);

    // The type is checked before the value, because the casts convert: a number sent as text would
    // pass the comparison alone.
    EXPECT_TRUE (r["p"]["freq"].isDouble());
    EXPECT_EQ ((double) r["p"]["freq"], defaultOf ("freq"));
    EXPECT_EQ ((double) r["p"]["thr"], defaultOf ("thr"));
    EXPECT_EQ ((double) r["p"]["range"], defaultOf ("range"));
    EXPECT_TRUE (r["p"]["bypass"].isBool());
    EXPECT_FALSE ((bool) r["p"]["bypass"]);

    EXPECT_EQ ((double) r["peak"], 0.0);
    EXPECT_EQ ((double) r["rms"], 0.0);
    // The clip value is the last argument of record, handed through unchanged.
    EXPECT_EQ ((double) r["clip"], 1.0);
    EXPECT_EQ ((double) r["bpm"], 120.0);
    EXPECT_FALSE ((bool) r["playing"]);
    EXPECT_EQ ((double) r["ppq"], 0.0);
    EXPECT_FALSE ((bool) r["hasPos"]);

    EXPECT_TRUE (r["ui"].isString());
    EXPECT_EQ (r["ui"].toString(), "");
    EXPECT_EQ ((double) r["sr"], 0.0) << "a face ready before any playing gets the rate as held";
    EXPECT_FALSE ((bool) r["standalone"]);
    EXPECT_FALSE (r["x"].getDynamicObject()->hasProperty ("spec")) << "no analysis before the first prepare";
}

TEST (StateStream, CopiesTheProcessorsValuesUnheld)
{
    // The wrapper type is fixed when a processor is made; make this one as the standalone application would.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    ry::ShellProcessor p;
    // The setting applies to whatever processor is made next, so it is put back at once. Left
    // alone, it would turn later tests' processors into standalone ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // Indices follow the parameter order freq, thr, range, bypass, so 1 is thr and 3 is bypass.
    // Storing directly goes around the parameter's range, which set values would be held to.
    p.paramRefs[1]->store (5.0f); // outside thr's range: sent as it is
    p.paramRefs[3]->store (1.0f);
    p.outRms = 0.25f;
    p.hostBpm = 90.0f;
    p.hostPlaying = true;
    p.hostPpq = 12.5;
    p.hostHasPpq = true;
    {
        // The text is a string and not an atomic like its neighbours, so it is written under its
        // lock. The inner block releases the lock before the record is built.
        const juce::ScopedLock lock (p.uiLock);
        p.uiText = "{\"slot\":\"B\"}";
    }

    const auto r = ry::StateStream::record (p, true, 0.5);
    EXPECT_EQ ((double) r["p"]["thr"], 5.0);
    EXPECT_TRUE ((bool) r["p"]["bypass"]);
    EXPECT_EQ ((double) r["rms"], 0.25);
    EXPECT_EQ ((double) r["clip"], 0.5);
    EXPECT_EQ ((double) r["bpm"], 90.0);
    EXPECT_TRUE ((bool) r["playing"]);
    EXPECT_EQ ((double) r["ppq"], 12.5);
    EXPECT_TRUE ((bool) r["hasPos"]);
    EXPECT_EQ (r["ui"].toString(), "{\"slot\":\"B\"}");
    EXPECT_TRUE ((bool) r["standalone"]);
}

// Reading the peak resets it, so two readers of one processor would take peaks from each other.
TEST (StateStream, PeakIsTakenOnce)
{
    ry::ShellProcessor p;
    p.outPeak = 0.75f;
    EXPECT_EQ ((double) ry::StateStream::record (p, false, 1.0)["peak"], 0.75);
    EXPECT_EQ ((double) ry::StateStream::record (p, false, 1.0)["peak"], 0.0) << "no audio in between";
}

TEST (StateStream, ParameterEntriesFollowTheirKind)
{
    using ry::ParamSpec;
    // Choices round to the nearest whole number and halves go to the even one: 1.5 and 2.5 both
    // give 2. A switch is on only above 0.5, so 0.5 itself is off. Continuous values are widened
    // without rounding, so 0.1f arrives as the double nearest to that float, not as 0.1.
    const std::tuple<int, float, juce::var> cases[] {
        { ParamSpec::choice, 1.5f, 2 },
        { ParamSpec::choice, 2.5f, 2 },
        { ParamSpec::choice, 0.49f, 0 },
        { ParamSpec::choice, 3.0f, 3 },
        { ParamSpec::toggle, 0.5f, false },
        { ParamSpec::toggle, 0.51f, true },
        { ParamSpec::toggle, 1.0f, true },
        { ParamSpec::continuous, -14.0f, -14.0 },
        { ParamSpec::continuous, 0.1f, (double) 0.1f },
    };
    for (const auto& [kind, value, expected] : cases)
    {
        const auto entry = ry::StateStream::valueOf (specOfKind (kind), value);
        // equals converts between types and would let 2 match 2.0, so the type is compared
        // separately.
        EXPECT_EQ (entry.isInt(), expected.isInt()) << kind << " " << value;
        EXPECT_EQ (entry.isBool(), expected.isBool()) << kind << " " << value;
        EXPECT_EQ (entry.isDouble(), expected.isDouble()) << kind << " " << value;
        EXPECT_TRUE (entry.equals (expected)) << kind << " " << value;
    }
}

TEST (StateStream, EngineDisplayDataAndRateAfterPlaying)
{
    ry::ShellProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512); // as a host does before preparing
    p.prepareToPlay (48000.0, 512);
    // Twenty blocks of 512 are 10240 samples, about 0.21 seconds at 48000.
    play (p, 20);

    const auto r = ry::StateStream::record (p, true, 1.0);
    EXPECT_EQ ((double) r["sr"], 48000.0);
    EXPECT_GT ((double) r["peak"], 0.0);
    EXPECT_GT ((double) r["rms"], 0.0);
    EXPECT_EQ (r["x"]["type"].toString(), "meter");
    ASSERT_TRUE (r["x"]["spec"].isArray());
    EXPECT_EQ (r["x"]["spec"].size(), 64);
    for (const char* key : { "inPk", "outPk", "latency", "reduction", "det", "redL", "redR" })
        EXPECT_TRUE (r["x"].getDynamicObject()->hasProperty (key)) << key;

    const auto json = juce::JSON::parse (juce::JSON::toString (r, true));
    EXPECT_EQ (keysOf (json), keysOf (r)) << "the record survives the bridge's JSON";
}

TEST (StateStream, FullOnTheFirstTickAndOnceAfterEveryRestore)
{
    ry::ShellProcessor p;
    // Carries what the last call saw from one tick to the next, so each receiver needs its own.
    // Starting at -1 makes the first tick a full one.
    int last = -1;
    EXPECT_TRUE (ry::StateStream::nextIsFull (p, last));
    EXPECT_FALSE (ry::StateStream::nextIsFull (p, last));

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (ry::StateStream::nextIsFull (p, last));
    EXPECT_FALSE (ry::StateStream::nextIsFull (p, last));
    EXPECT_FALSE (ry::StateStream::nextIsFull (p, last));
}

TEST (StateStream, RecordsDifferForTheFaceOnlyInWhatItShows)
{
    ry::ShellProcessor p;
    const auto base = ry::StateStream::record (p, false, 1.0);
    // Copying a var that holds an object only shares the object, so a change would reach the base
    // too. Going through JSON gives a separate one.
    const auto copy = [] (const juce::var& r) { return juce::JSON::parse (juce::JSON::toString (r, true)); };

    EXPECT_TRUE (ry::StateStream::sameForFace (base, copy (base)));

    // Load and span are ignored only inside "x"; the same name at the top level counts as a
    // difference. Types count too: a bypass of 0 is not the same as false.
    const std::tuple<const char*, std::function<void (juce::var&)>, bool> cases[] {
        { "engine load", [] (juce::var& r) { r["x"].getDynamicObject()->setProperty ("load", 0.37); }, true },
        { "samples since the last report", [] (juce::var& r) { r["x"].getDynamicObject()->setProperty ("span", 1536); },
          true },
        { "a parameter", [] (juce::var& r) { r["p"].getDynamicObject()->setProperty ("thr", -13.5); }, false },
        { "a switch turned into a number", [] (juce::var& r) { r["p"].getDynamicObject()->setProperty ("bypass", 0); },
          false },
        { "a peak", [] (juce::var& r) { r.getDynamicObject()->setProperty ("peak", 0.01); }, false },
        { "the engine going live", [] (juce::var& r) { r["x"].getDynamicObject()->setProperty ("live", true); },
          false },
        { "a key more", [] (juce::var& r) { r.getDynamicObject()->setProperty ("ui", ""); }, false },
        { "load outside the report", [] (juce::var& r) { r.getDynamicObject()->setProperty ("load", 1); }, false },
    };
    for (const auto& [what, change, same] : cases)
    {
        auto changed = copy (base);
        change (changed);
        EXPECT_EQ (ry::StateStream::sameForFace (base, changed), same) << what;
    }
}

TEST (StateStream, PacerHoldsBackWhatShowsNothingNewAndOwesAFullRecordAfterHiding)
{
    ry::ShellProcessor p;
    ry::StateStream::Pacer pacer;
    // The first two records are built before the peak is raised, so "moved" differs from "still"
    // in its peak. Building another record in between would take that peak away.
    const auto still = ry::StateStream::record (p, false, 1.0);
    const auto full = ry::StateStream::record (p, true, 1.0);
    p.outPeak = 0.5f;
    const auto moved = ry::StateStream::record (p, false, 1.0);

    EXPECT_TRUE (pacer.admit (still, false, 0.0)) << "the first record goes";
    EXPECT_FALSE (pacer.admit (still, false, 33.0)) << "nothing new";
    EXPECT_FALSE (pacer.admit (still, false, 166.0));
    // Time counts from the last record sent, here at 0: after 166 ms an unchanged record is still
    // held back, after 200 ms it goes.
    EXPECT_TRUE (pacer.admit (still, false, 200.0)) << "kept alive inside the face's 300 ms hold";
    EXPECT_TRUE (pacer.admit (moved, false, 233.0)) << "something new goes at once";
    EXPECT_TRUE (pacer.admit (full, true, 266.0)) << "a full record always goes";

    pacer.hidden();
    EXPECT_TRUE (pacer.owesFull());
    // The flag decides what counts as full, not the contents: this record has all the keys but is
    // passed as partial, so the debt stays.
    EXPECT_TRUE (pacer.admit (full, false, 300.0)) << "nothing is held back while a full record is owed";
    EXPECT_TRUE (pacer.owesFull()) << "a partial record does not pay it";
    pacer.sent (full, true, 333.0);
    EXPECT_FALSE (pacer.owesFull());
    // The record noted by sent is now the one to compare with. Nothing has changed and only 33 ms
    // have passed, so normal holding back applies again.
    EXPECT_FALSE (pacer.admit (full, false, 366.0));
}
