/*
 * Tests the frame that ry::fx::Processor puts around an effect: sub-blocks, input cleaning, mix,
 * gain, bypass, latency, faults, meters and face messages. Probe overrides the base class's hooks
 * and records what reaches them, while its replaceable function decides what happens to the sound.
 * The Frame fixture prepares a Probe before a test body runs and sends it buffers with a shared
 * array of values. Order matters: the first block after prepare takes gain and latency at once,
 * while later blocks glide or fade to new ones. Expected numbers rest on 48 kHz and sub-blocks of
 * at most 128 samples.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "ry/fx/Processor.h"

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

/** An effect that records what the frame hands it and lets a test decide what it does to the sound. */
class Probe : public ry::fx::Processor
{
public:
    enum { kMix, kOut, kBypass, kLatency, count };

    // The base class learns the number of values and which are mix, output gain and bypass; the
    // latency index is known only to the probe, which reads it in latencyFor.
    Probe() : Processor (count, kMix, kOut, kBypass) {}

    // Left empty, run changes nothing, so the output shows the frame's own work alone.
    std::function<void (double*, double*, int)> effect;
    std::vector<int> sizes;
    // Successive sub-blocks are appended, so a test that plays a second block clears the list it
    // wants to compare.
    std::vector<double> positions, seenL, seenR, seenSideL, seenSideR;
    // Overwritten by each run, so it holds the values in force in the latest sub-block.
    std::vector<float> seenValues;
    // Running totals that preparing again does not clear here, so tests compare them with a count
    // taken just before the step of interest.
    int resets = 0, changes = 0, others = 0;
    juce::String lastKey;
    juce::var lastValue;

    double gateNow() const { return gate; }

protected:
    void reset() override { ++resets; }
    // The cast drops the fraction and sets no bounds: the range is limited by the frame, as
    // LatencyIsHeldToTheDelayLine checks.
    int latencyFor() override { return (int) values[kLatency]; }
    void changed() override { ++changes; }
    void faceSetting (const juce::String& key, const juce::var& value) override
    {
        lastKey = key;
        lastValue = value;
    }
    void other (const juce::var&) override { ++others; }

    void run (double* left, double* right, int n) override
    {
        sizes.push_back (n);
        seenValues.assign (values, values + count);
        positions.push_back (host.ppq);
        seenL.insert (seenL.end(), left, left + n);
        seenR.insert (seenR.end(), right, right + n);
        seenSideL.insert (seenSideL.end(), sideL, sideL + n);
        seenSideR.insert (seenSideR.end(), sideR, sideR + n);
        if (effect)
            effect (left, right, n);
    }
};

struct Frame : ::testing::Test
{
    Probe probe;
    // In the order of Probe's enum: fully wet, 0 dB, bypass off, no latency.
    std::array<float, Probe::count> values { 100.0f, 0.0f, 0.0f, 0.0f };

    void SetUp() override { probe.prepare (48000.0, 512, 2); }

    // The buffer refers to the caller's vectors instead of copying them, so the output replaces
    // the input in place. Without a right vector the buffer is mono. Both vectors must have the
    // same length, as only the left one's size is used.
    void process (std::vector<float>& left, std::vector<float>* right = nullptr, ry::HostInfo host = {})
    {
        float* channels[] = { left.data(), right != nullptr ? right->data() : nullptr };
        juce::AudioBuffer<float> buffer (channels, right != nullptr ? 2 : 1, (int) left.size());
        probe.process (buffer, values.data(), host);
    }

    /** A stereo block of a constant level; returns the left output. */
    std::vector<float> block (int n, float level)
    {
        std::vector<float> left ((size_t) n, level), right ((size_t) n, level);
        process (left, &right);
        return left;
    }

    // The holder owns the object before the probe fills it, so the object lives as long as the
    // returned var.
    juce::var report()
    {
        auto object = new juce::DynamicObject();
        juce::var holder (object);
        probe.report (*object);
        return holder;
    }
};

// No two samples are equal and none is zero, so a shift by even one sample, or silence in place of
// signal, shows up in a comparison.
std::vector<float> ramp (int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.001f * (float) (i + 1);
    return x;
}
} // namespace

TEST_F (Frame, BlocksAreCutIntoSubBlocksEachWithItsSongPosition)
{
    struct Case
    {
        bool playing, hasPosition;
        std::vector<double> positions;
    };
    // At 48 kHz one sub-block of 128 samples moves the song by 128 * beat, about 0.00533 quarter
    // notes. The host info below sets no tempo, so 120 bpm has to be its default.
    const double beat = 120.0 / 60.0 / 48000.0; // quarter notes per sample at 120 bpm
    const Case cases[] = {
        { true, true, { 4.0, 4.0 + 128 * beat, 4.0 + 256 * beat } },
        { false, true, { 4.0, 4.0, 4.0 } },
        { true, false, { 4.0, 4.0, 4.0 } },
    };
    for (const auto& c : cases)
    {
        // A new probe for each case keeps the recorded sizes and positions apart. The position
        // moves on only when the host is both playing and has a position; otherwise all three
        // sub-blocks report 4.0.
        Probe fresh;
        fresh.prepare (48000.0, 512, 2);
        ry::HostInfo host;
        host.playing = c.playing;
        host.hasPosition = c.hasPosition;
        host.ppq = 4.0;
        std::vector<float> left (300, 0.1f), right (300, 0.1f);
        float* channels[] = { left.data(), right.data() };
        juce::AudioBuffer<float> buffer (channels, 2, 300);
        fresh.process (buffer, values.data(), host);

        EXPECT_EQ (fresh.sizes, (std::vector<int> { 128, 128, 44 }));
        ASSERT_EQ (fresh.positions.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (fresh.positions[i], c.positions[i], 1e-12);
    }
}

// These would be the first blocks after prepare, which normally call changed; an empty buffer must
// return before that as well as before run.
TEST_F (Frame, EmptyBuffersAreLeftAlone)
{
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
    probe.process (noSamples, values.data(), {});
    probe.process (noChannels, values.data(), {});
    EXPECT_TRUE (probe.sizes.empty());
    EXPECT_EQ (probe.changes, 0);
}

TEST_F (Frame, InputAndSideChainAreCleaned)
{
    const float big = std::numeric_limits<float>::infinity();
    std::vector<float> input { (float) notANumber, 1e-30f, 100.0f, -100.0f, 0.5f, -1e-21f, big, -3e-20f };
    // Not-a-number and tiny values become zero, and large ones, infinity included, stop at 64 with
    // their sign kept. The pair -1e-21 and -3e-20 brackets the lower limit: the first is flushed,
    // the second passes unaltered.
    const std::vector<double> expected { 0.0, 0.0, 64.0, -64.0, 0.5, 0.0, 64.0, -3e-20f };

    auto left = input, right = input;
    probe.setSidechain (input.data(), nullptr); // mono side-chain: both sides read the left
    process (left, &right);
    EXPECT_EQ (probe.seenL, expected);
    EXPECT_EQ (probe.seenR, expected);
    EXPECT_EQ (probe.seenSideL, expected);
    EXPECT_EQ (probe.seenSideR, expected);

    probe.seenSideL.clear();
    left = input;
    right = input;
    process (left, &right); // a side-chain serves one block only
    EXPECT_EQ (probe.seenSideL, std::vector<double> (input.size(), 0.0));
}

TEST_F (Frame, MonoBufferGivesRunACopyAndKeepsOneChannel)
{
    probe.effect = [] (double* l, double* r, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            l[i] *= 0.5;
            // Written to the copy only: if the frame folded the right side back into a mono
            // output, this 7 would be heard.
            r[i] = 7.0;
        }
    };
    auto left = ramp (200);
    const auto input = left;
    process (left);

    EXPECT_EQ (probe.seenL, probe.seenR);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_FLOAT_EQ (left[i], 0.5f * input[i]);
}

TEST_F (Frame, MixZeroGivesTheAlignedInputTimesTheOutputGain)
{
    // 6.0206 dB doubles the level, and the latency of 10 is in force from the first sample. Output
    // sample 10 is therefore input sample 0 doubled: 2 * 0.001 = 0.002. The effect is silent, so
    // the sound can come only from the delayed dry path.
    values = { 0.0f, 6.0206f, 0.0f, 10.0f };
    probe.effect = [] (double* l, double* r, int n)
    {
        std::fill (l, l + n, 0.0);
        std::fill (r, r + n, 0.0);
    };
    auto left = ramp (400), right = ramp (400);
    const auto input = left;
    process (left, &right);

    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_NEAR (left[i], i < 10 ? 0.0 : 2.0 * input[i - 10], 1e-6) << i;
}

TEST_F (Frame, BypassGlidesToTheAlignedInputAtUnityGain)
{
    values = { 100.0f, 6.0f, 0.0f, 10.0f };
    probe.effect = [] (double* l, double* r, int n)
    {
        std::fill (l, l + n, 0.0);
        std::fill (r, r + n, 0.0);
    };
    // This block lets the gain snap to 6 dB and fills the delay line, so the next one starts from
    // a known state with a steady dry signal.
    EXPECT_EQ (block (256, 0.5f)[255], 0.0f);

    values[Probe::kBypass] = 1.0f;
    const auto first = block (128, 0.5f);
    const double by = 1.0 - std::exp (-128.0 / 960.0); // one sub-block of a 20 ms glide
    const double gv = std::pow (10.0, 6.0 / 20.0);
    // Bypass and gain glide together: by is about 0.125, so the dry share has risen to that while
    // the gain has gone from 1.995 to about 1.871 on its way to 1. The product with 0.5 is about
    // 0.117.
    EXPECT_NEAR (first[127], 0.5 * by * (gv + by * (1.0 - gv)), 1e-6);

    // 40 * 512 samples are over 21 time constants of 960, which leaves far less of the glide than
    // the tolerance below.
    for (int i = 0; i < 40; ++i)
        block (512, 0.5f);
    const auto settled = block (128, 0.5f);
    for (float y : settled)
        ASSERT_NEAR (y, 0.5f, 1e-7);
}

TEST_F (Frame, FirstBlockSnapsTheGlidesAndLaterBlocksGlide)
{
    // -6.0206 dB is half the level, and sample 0 already has it: the first block after prepare
    // does not glide up to its gain.
    values[Probe::kOut] = -6.0206f;
    EXPECT_NEAR (block (128, 0.5f)[0], 0.25, 1e-5);

    values[Probe::kOut] = 0.0f;
    const double k = 1.0 - std::exp (-128.0 / 960.0);
    // The last sample of the sub-block is where its step is complete: the gain goes from 0.5 to
    // about 0.562, giving about 0.281.
    EXPECT_NEAR (block (128, 0.5f)[127], 0.5 * (0.5 + 0.5 * k), 1e-5);
}

TEST_F (Frame, ChangedIsCalledOnlyWhenValuesChange)
{
    // Each of these blocks is cut into three sub-blocks, yet one call of changed is expected for
    // both: it follows the values, not the blocks or sub-blocks.
    block (300, 0.1f);
    block (300, 0.1f);
    EXPECT_EQ (probe.changes, 1);
    values[Probe::kMix] = 50.0f;
    block (300, 0.1f);
    EXPECT_EQ (probe.changes, 2);
    probe.latencyHint (values.data());
    EXPECT_EQ (probe.changes, 3);
}

TEST_F (Frame, LatencyChangesFadeOutWaitForTheRefillAndFadeIn)
{
    struct Case
    {
        float from, to;
        std::vector<double> gates;  // after each 128-sample sub-block
        std::vector<int> latencies; // latencySamples after each
    };
    // The gate moves linearly over 480 samples, so one sub-block moves it by about 0.267. After
    // three it stands at 0.2, and the fourth stops at 0 instead of going below.
    const double s = 128.0 / 480.0;
    const Case cases[] = {
        // 96 -> 0: closed after four sub-blocks, applied silent in the fifth, no hold, open four later.
        { 96, 0, { 1 - s, 1 - 2 * s, 1 - 3 * s, 0, 0, s, 2 * s, 3 * s, 1, 1 }, { 96, 96, 96, 96, 0, 0, 0, 0, 0, 0 } },
        // 0 -> 300: the refill holds the gate shut for 300 samples after the change.
        { 0,
          300,
          { 1 - s, 1 - 2 * s, 1 - 3 * s, 0, 0, 0, 0, s, 2 * s, 3 * s, 1 },
          { 0, 0, 0, 0, 300, 300, 300, 300, 300, 300, 300 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to));
        // Preparing again makes the next block a first one, so the starting latency is taken
        // without a fade. Later blocks are 128 samples long, one sub-block each, so that the gate
        // can be read after each step.
        probe.prepare (48000.0, 512, 2);
        values[Probe::kLatency] = c.from;
        block (128, 0.5f);
        EXPECT_EQ (probe.latencySamples(), (int) c.from); // applied at once, gate open, right after prepare
        EXPECT_EQ (probe.gateNow(), 1.0);

        values[Probe::kLatency] = c.to;
        const int resetsBefore = probe.resets;
        for (size_t i = 0; i < c.gates.size(); ++i)
        {
            const auto out = block (128, 0.5f);
            EXPECT_NEAR (probe.gateNow(), c.gates[i], 1e-12) << "sub-block " << i + 1;
            EXPECT_EQ (probe.latencySamples(), c.latencies[i]) << "sub-block " << i + 1;
            // The sub-block in which the gate closes still begins with sound, so silence is
            // demanded only where the gate was shut at both its start and its end. For 0 to 300
            // the gate stays shut through three sub-blocks from the change, 384 samples, since two
            // would cover only 256.
            if (c.gates[i] == 0.0 && i > 0 && c.gates[i - 1] == 0.0)
            {
                EXPECT_EQ (out[127], 0.0f);
            }
        }
        // The effect restarts once per latency change, not once per sub-block of the fade.
        EXPECT_EQ (probe.resets, resetsBefore + 1);
    }
}

TEST_F (Frame, LatencyIsHeldToTheDelayLine)
{
    values[Probe::kLatency] = 200000.0f;
    // The hint and the latency really applied must agree, so both are held to the same limit.
    EXPECT_EQ (probe.latencyHint (values.data()), 126976);
    block (128, 0.1f);
    EXPECT_EQ (probe.latencySamples(), 126976);

    values[Probe::kLatency] = -5.0f;
    EXPECT_EQ (probe.latencyHint (values.data()), 0);
}

TEST_F (Frame, DryIsTheInputDelayedByTheLatency)
{
    values = { 0.0f, 0.0f, 0.0f, 96.0f };
    probe.latencyHint (values.data());
    auto left = ramp (1000), right = ramp (1000);
    const auto input = left;
    process (left, &right);
    // Compared exactly: at 0 dB and mix zero the dry path may not round a sample.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ (left[i], i < 96 ? 0.0f : input[i - 96]) << i;
}

TEST_F (Frame, FaultySamplesAreSilencedAndTheEffectRestarts)
{
    // 1e9 is finite, so a check for finite numbers alone would let it through.
    for (double bad : { notANumber, 1e9, -std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (bad);
        probe.prepare (48000.0, 512, 2);
        bool once = true;
        probe.effect = [&] (double* l, double*, int)
        {
            // Only the first of the two sub-blocks is spoiled, which is why exactly one restart is
            // expected. Only the left side is written, yet the right sample at the same place must
            // go silent too, while its neighbours keep their level.
            if (once)
                l[5] = bad;
            once = false;
        };
        const int resetsBefore = probe.resets;
        std::vector<float> left (256, 0.25f), right (256, 0.25f);
        process (left, &right);

        EXPECT_EQ (left[5], 0.0f);
        EXPECT_EQ (right[5], 0.0f);
        EXPECT_EQ (left[4], 0.25f);
        EXPECT_EQ (left[255], 0.25f);
        EXPECT_EQ (probe.resets, resetsBefore + 1);
    }
}

TEST_F (Frame, NonFiniteGlidesAreRepaired)
{
    block (128, 0.25f);
    values[Probe::kOut] = 1e6f; // dB: a gain no double holds
    for (float y : block (128, 0.25f))
        ASSERT_EQ (y, 0.0f);

    // A glide left at infinity could not come back, since infinity plus a share of (1 - infinity)
    // is not a number. The exact 0.25 from the first sample on shows that it was put back at its
    // target.
    values[Probe::kOut] = 0.0f;
    for (float y : block (128, 0.25f))
        ASSERT_EQ (y, 0.25f);
}

TEST_F (Frame, ValuesThatAreNotFiniteKeepTheOnesInForce)
{
    // Taken as they are they would stay in the glides: silent or stuck until the next prepare.
    values = { 50.0f, -6.0f, 0.0f, 0.0f };
    block (128, 0.25f);
    const auto steady = block (128, 0.25f);
    const int changes = probe.changes;
    for (float bad :
         { (float) notANumber, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        // The bad latency matters as well: latencyFor casts it to int, which is undefined for such
        // numbers, so it has to be replaced before the hook sees it.
        values = { bad, bad, bad, bad };
        EXPECT_EQ (block (128, 0.25f), steady) << bad;
        EXPECT_EQ (probe.seenValues, (std::vector<float> { 50.0f, -6.0f, 0.0f, 0.0f })) << bad;
        EXPECT_EQ (probe.latencyHint (values.data()), 0) << bad;
    }
    EXPECT_EQ (probe.changes, changes + 3); // latencyHint always calls changed; the blocks saw no change
}

TEST_F (Frame, BlocksBeforePreparePassUntouched)
{
    Probe unprepared;
    auto left = ramp (300), right = ramp (300);
    const auto input = left;
    float* channels[] = { left.data(), right.data() };
    juce::AudioBuffer<float> buffer (channels, 2, 300);
    // With no prepare there is no sub-block handling at all: run is not called, and the samples
    // come back bit for bit.
    unprepared.process (buffer, values.data(), {});

    EXPECT_EQ (left, input);
    EXPECT_EQ (right, input);
    EXPECT_TRUE (unprepared.sizes.empty());
}

TEST_F (Frame, ReportCarriesMetersAndClearsThem)
{
    probe.effect = [] (double* l, double* r, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            l[i] *= 0.5;
            r[i] *= 0.5;
        }
    };
    // The louder side is the right one and negative, so a peak of 0.5 shows that both channels
    // count and that the sign is dropped. Halved by the effect, it gives 0.25 at the output.
    std::vector<float> left (300, 0.1f), right (300, -0.5f);
    process (left, &right);

    const auto first = report();
    const auto& props = first.getDynamicObject()->getProperties();
    const char* keys[] = { "type", "inPk", "outPk", "latency", "load", "overruns", "sr", "live", "span" };
    ASSERT_EQ (props.size(), 9);
    // The order of the keys is checked too, not just their presence.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (props.getName (i).toString(), keys[i]);
    EXPECT_EQ (first["type"].toString(), "meter");
    EXPECT_DOUBLE_EQ ((double) first["inPk"], 0.5);
    EXPECT_DOUBLE_EQ ((double) first["outPk"], 0.25);
    EXPECT_EQ ((int) first["latency"], 0);
    EXPECT_EQ ((int) first["overruns"], 0);
    EXPECT_EQ ((double) first["sr"], 48000.0);
    EXPECT_TRUE ((bool) first["live"]);
    EXPECT_EQ ((int) first["span"], 300);

    // No block has run since the first report, so live is false and the span and peaks start again
    // from zero.
    const auto second = report();
    EXPECT_FALSE ((bool) second["live"]);
    EXPECT_EQ ((int) second["span"], 0);
    EXPECT_EQ ((double) second["inPk"], 0.0);
    EXPECT_EQ ((double) second["outPk"], 0.0);
}

TEST_F (Frame, LoadIsMeasuredOverEachSecondOfAudio)
{
    for (int i = 0; i < 90; ++i)
        block (512, 0.1f);
    EXPECT_EQ ((double) report()["load"], 0.0); // 0.96 s so far
    // Together 95 blocks make 48640 samples, just past one second. The report in between must not
    // restart the measurement, or these five blocks alone would give no load.
    for (int i = 0; i < 5; ++i)
        block (512, 0.1f);
    const double load = report()["load"];
    EXPECT_GT (load, 0.0);
    EXPECT_LT (load, 1.0);
}

TEST_F (Frame, FaceMessagesAreRouted)
{
    auto object = new juce::DynamicObject();
    juce::var set (object);
    object->setProperty ("type", "set");
    object->setProperty ("k", "listen");
    object->setProperty ("v", 1);
    // A set message is unpacked: its k and v reach faceSetting, and other is not called.
    probe.message (set);
    EXPECT_EQ (probe.lastKey, "listen");
    EXPECT_EQ ((int) probe.lastValue, 1);

    auto ping = new juce::DynamicObject();
    ping->setProperty ("type", "ping");
    probe.message (juce::var (ping));
    // A bare string is not a set message even when it reads "set"; like the empty var below, it
    // goes to other.
    probe.message (juce::var ("set"));
    probe.message (juce::var());
    EXPECT_EQ (probe.others, 3);
}
