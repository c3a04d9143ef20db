/*
 * Runs blocks through the shell and checks both sides of the engine: which audio, channels, values
 * and transport reach it, and what the shell makes of its output. Most tests swap in a probe
 * engine before prepareToPlay; it records the block it is given and can overwrite it. The others
 * keep the real de-esser, to check its latency, blocks that come before preparation and values
 * that are not finite. Meter and transport figures are read back from the processor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Settings.h"
#include "ry/shell/ShellProcessor.h"

using zuzov::testing::defaultOf;

namespace
{
/** A stand-in engine that shows what the shell hands over: it records the last block and writes what it is told. */
struct ProbeEngine : ry::Engine
{
    // Returned by both latency methods, so a test can change it while the shell is running.
    int latency = 0;
    int calls = 0;
    int channels = 0;
    ry::HostInfo host;
    float writeValue = 0.0f;
    bool passThrough = true;
    std::vector<float> left, right, values;

    void prepare (double, int, int) override {}
    void process (juce::AudioBuffer<float>& b, const float* v, const ry::HostInfo& h) override
    {
        ++calls;
        // Four values, as the probe sits directly behind the shell with no wrapper to widen them.
        values.assign (v, v + 4);
        channels = b.getNumChannels();
        host = h;
        // Copied before the overwrite below, so left and right hold what the shell handed in and
        // not writeValue.
        left.assign (b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
        // After a mono block right still holds what an earlier stereo block left, so check
        // channels before reading it.
        if (channels > 1)
            right.assign (b.getReadPointer (1), b.getReadPointer (1) + b.getNumSamples());
        if (! passThrough)
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::fill (b.getWritePointer (ch), writeValue, b.getNumSamples());
    }
    int latencySamples() const override { return latency; }
    int latencyHint (const float*) override { return latency; }
    void report (juce::DynamicObject&) override {}
    void setSidechain (const float*, const float*) override {}
    void message (const juce::var&) override {}
};

struct FixedPlayHead : juce::AudioPlayHead
{
    PositionInfo info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

struct Shell
{
    ry::ShellProcessor p;
    // Not owned: the processor holds the engine. It stays null when the real de-esser is kept.
    ProbeEngine* probe = nullptr;

    explicit Shell (bool useProbe = true)
    {
        if (! useProbe)
            return;
        auto e = std::make_unique<ProbeEngine>();
        // Taken before the move, which leaves e empty.
        probe = e.get();
        p.engine = std::move (e);
    }

    void setLayout (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        // Call this before prepareToPlay, as the bus layout must not change while a processor is
        // running. A failed ASSERT here ends only this helper, not the test that called it.
        ASSERT_TRUE (p.setBusesLayout (l));
    }
};

// Sample i is 0.001 times i + 1, negated on every channel but the first, so 64 samples run from
// 0.001 to 0.064. No sample is zero and the channels differ, which makes lost, shifted or swapped
// audio visible.
juce::AudioBuffer<float> ramp (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, 0.001f * (float) (i + 1) * (ch == 0 ? 1.0f : -1.0f));
    return b;
}
} // namespace

TEST (ShellProcessing, EmptyBlocksNeverReachTheEngine)
{
    Shell s;
    s.p.prepareToPlay (48000, 512);
    juce::MidiBuffer midi;

    // Empty comes in two forms: channels without samples here, and samples without channels below.
    juce::AudioBuffer<float> empty (2, 0);
    s.p.processBlock (empty, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    s.p.processBlock (noChannels, midi);

    EXPECT_EQ (s.probe->calls, 0);
    EXPECT_EQ (s.p.outPeak.load(), 0.0f);
}

TEST (ShellProcessing, MonoInputFeedsBothEngineChannels)
{
    Shell s;
    s.setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    s.p.prepareToPlay (48000, 64);
    auto buffer = ramp (2, 64);
    // The second channel is silenced because only the first carries the mono input. Equal channels
    // at the probe then show that the shell copied the first over the second.
    buffer.clear (1, 0, 64);
    juce::MidiBuffer midi;
    s.p.processBlock (buffer, midi);

    ASSERT_EQ (s.probe->channels, 2);
    EXPECT_EQ (s.probe->left, s.probe->right);
}

TEST (ShellProcessing, MonoLayoutGivesAOneChannelView)
{
    Shell s;
    s.setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    s.p.prepareToPlay (48000, 64);
    auto buffer = ramp (1, 64);
    juce::MidiBuffer midi;
    s.p.processBlock (buffer, midi);

    EXPECT_EQ (s.probe->channels, 1);
    // The ramp's last sample is its largest: 64 times 0.001.
    EXPECT_FLOAT_EQ (s.p.outPeak.load(), 0.064f);
    // The squares of 1 to n add up to n(n + 1)(2n + 1) / 6, which is 89440 for 64. Times 1e-6 and
    // divided by 64 samples, the mean square is 0.0013975 and the RMS about 0.0374.
    EXPECT_NEAR (s.p.outRms.load(), std::sqrt (1e-6 * 64 * 65 * 129 / 6.0 / 64), 1e-6);
}

TEST (ShellProcessing, NonFiniteEngineOutputBecomesZeroAndIsNotMetered)
{
    Shell s;
    s.p.prepareToPlay (48000, 32);
    s.probe->passThrough = false;
    juce::MidiBuffer midi;

    // Both rounds use the same processor, so the second also shows that a NaN block leaves nothing
    // behind in the meters.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        s.probe->writeValue = bad;
        auto buffer = ramp (2, 32);
        s.p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
        EXPECT_EQ (s.p.outPeak.load(), 0.0f);
        EXPECT_EQ (s.p.outRms.load(), 0.0f);
    }
}

TEST (ShellProcessing, OwnBypassFadesToTheLatencyAlignedDryIn20ms)
{
    Shell s;
    // The description sets this to true, which leaves bypass to the engine; false makes the shell
    // do the fade itself.
    s.p.cfg.engineBypass = false;
    s.probe->latency = 10;
    s.probe->passThrough = false; // the engine outputs silence: what is heard is the shell's dry share
    s.p.prepareToPlay (48000, 960);
    // Switched on after prepareToPlay, so the block starts from the active state and holds the
    // whole fade: 20 ms at 48000 Hz is 960 samples.
    s.p.state.getParameter ("bypass")->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> buffer (2, 960);
    buffer.clear();
    for (int i = 0; i < 960; ++i)
        buffer.setSample (0, i, 0.5f);
    juce::MidiBuffer midi;
    s.p.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getSample (0, 9), 0.0f); // the dry copy lags by the latency
    // The delayed input of 0.5 first arrives at sample 10, when the fade has taken 11 of its 960
    // steps, so about 0.0057 is heard.
    EXPECT_NEAR (buffer.getSample (0, 10), 0.5f * 11.0f / 960.0f, 1e-5f);
    EXPECT_NEAR (buffer.getSample (0, 959), 0.5f, 1e-4f); // fully dry after 960 samples
}

TEST (ShellProcessing, EngineBypassLeavesTheOutputToTheEngine)
{
    Shell s;
    s.probe->passThrough = false;
    s.probe->writeValue = 0.25f;
    s.p.prepareToPlay (48000, 64);
    s.p.state.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    auto buffer = ramp (2, 64);
    juce::MidiBuffer midi;
    s.p.processBlock (buffer, midi);

    // Any dry share added by the shell would pull this sample from the engine's 0.25 towards the
    // ramp's 0.064.
    EXPECT_EQ (buffer.getSample (0, 63), 0.25f);
}

TEST (ShellProcessing, TransportIsFilteredBeforeTheEngineSeesIt)
{
    struct Case
    {
        juce::Optional<double> bpm;
        int num, den;
        double wantBpm;
        int wantNum, wantDen;
        const char* what;
    };
    // A tempo that is missing, infinite or as low as 1 becomes 120. A refused metre is replaced
    // whole, so 7/9 turns into 4/4 and not into 7/4.
    const Case cases[] {
        { 90.0, 3, 8, 90.0, 3, 8, "plain" },
        { 1.0, 7, 9, 120.0, 4, 4, "tempo 1 and metre 7/9" },
        { std::numeric_limits<double>::infinity(), 65, 4, 120.0, 4, 4, "infinite tempo and 65/4" },
        { {}, 4, 4, 120.0, 4, 4, "no tempo" },
    };

    for (const auto& c : cases)
    {
        Shell s;
        FixedPlayHead head;
        head.info.setBpm (c.bpm);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.num, c.den });
        head.info.setIsPlaying (true);
        head.info.setPpqPosition (16.5);
        s.p.setPlayHead (&head);
        s.p.prepareToPlay (48000, 64);
        auto buffer = ramp (2, 64);
        juce::MidiBuffer midi;
        s.p.processBlock (buffer, midi);

        EXPECT_EQ (s.probe->host.bpm, c.wantBpm) << c.what;
        // None of the cases offers a real tempo of 120, so here 120 means the fallback, and hasBpm
        // has to be false with it.
        EXPECT_EQ (s.probe->host.hasBpm, c.wantBpm != 120.0) << c.what;
        EXPECT_EQ (s.probe->host.numerator, c.wantNum) << c.what;
        EXPECT_EQ (s.probe->host.denominator, c.wantDen) << c.what;
        EXPECT_TRUE (s.probe->host.playing && s.probe->host.hasPosition);
        EXPECT_EQ (s.p.hostPpq.load(), 16.5);
        EXPECT_EQ (s.p.hostBpm.load(), (float) c.wantBpm);
        // head is declared after s and so destroyed first; the processor must not be left pointing
        // at it.
        s.p.setPlayHead (nullptr);
    }
}

TEST (ShellProcessing, NoPlayHeadGivesDefaults)
{
    Shell s;
    s.p.prepareToPlay (44100, 64);
    auto buffer = ramp (2, 64);
    juce::MidiBuffer midi;
    s.p.processBlock (buffer, midi);

    const auto& h = s.probe->host;
    // bpm is 120 and not 0 even though hasBpm is false, so an engine can divide by it.
    EXPECT_EQ (h.bpm, 120.0);
    EXPECT_FALSE (h.hasBpm || h.playing || h.hasPosition);
    EXPECT_EQ (h.numerator, 4);
    EXPECT_EQ (h.denominator, 4);
    EXPECT_EQ (s.p.hostBpm.load(), 120.0f);
    EXPECT_FALSE (s.p.hostPlaying.load());
}

TEST (ShellProcessing, ReportsTheDeEssersLatencyAndFollowsChanges)
{
    Shell real (false);
    real.p.prepareToPlay (48000, 512);
    // The de-esser's 2 ms look-ahead at 48000 Hz.
    EXPECT_EQ (real.p.getLatencySamples(), 96);

    Shell s;
    s.p.prepareToPlay (48000, 512);
    EXPECT_EQ (s.p.getLatencySamples(), 0);
    s.probe->latency = 200;
    // No block runs in between, so the timer alone has to notice the new latency and report it.
    // Calling it directly spares the test a running message loop.
    s.p.timerCallback();
    EXPECT_EQ (s.p.getLatencySamples(), 200);
}

TEST (ShellProcessing, BlocksBeforePreparePassUntouched)
{
    // Some hosts process before they prepare; the de-esser has no delay lines then.
    Shell s (false);
    auto buffer = ramp (2, 300);
    // A copy of the samples, because processBlock works in place and would change the only
    // reference.
    const auto input = buffer;
    juce::MidiBuffer midi;
    s.p.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
    // The block carried samples up to 0.3, so a peak of 0 shows that unprepared blocks are not
    // metered either.
    EXPECT_EQ (s.p.outPeak.load(), 0.0f);

    s.p.prepareToPlay (48000, 512);
    s.p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f); // prepared, the de-esser's look-ahead delays the sound
}

TEST (ShellProcessing, ValuesThatAreNotFiniteReachTheEngineAsDefaults)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    juce::MidiBuffer midi;

    Shell s;
    s.p.prepareToPlay (48000, 64);
    for (auto* param : s.p.getParameters())
        param->setValueNotifyingHost (notANumber); // a host's normalised NaN goes straight into the parameter
    // The premise of the test: the NaN has to arrive in the stored values, or the checks below
    // would prove nothing.
    for (auto* ref : s.p.paramRefs)
        ASSERT_TRUE (std::isnan (ref->load()));
    for (float bad : { notANumber, infinity, -infinity })
    {
        // Written straight into the values the shell reads, past the parameters' own range limits,
        // so that infinities get there as well.
        for (auto* ref : s.p.paramRefs)
            ref->store (bad);
        auto buffer = ramp (2, 64);
        s.p.processBlock (buffer, midi);
        // The expected defaults come from the catalogue by id, in host parameter order.
        EXPECT_EQ (s.probe->values, (std::vector<float> { defaultOf ("freq"), defaultOf ("thr"), defaultOf ("range"),
                                                          defaultOf ("bypass") }))
            << bad;
    }

    // With the de-esser itself: a frequency that is not a number must not silence it for good.
    Shell real (false);
    real.p.prepareToPlay (48000, 512);
    real.p.paramRefs[0]->store (notANumber);
    double energy = 0.0;
    // Twenty blocks are about 0.2 s, long enough for a lasting failure to show: a NaN caught in a
    // feedback loop would never leave it.
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        // Counting samples across blocks keeps the sine continuous, so no jump at a block edge
        // adds energy of its own.
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.3f * (float) (block * 512 + i)));
        buffer.copyFrom (1, 0, buffer, 0, 0, 512);
        real.p.processBlock (buffer, midi);
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
            energy += buffer.getSample (0, i) * buffer.getSample (0, i);
        }
    }
    // A sine of amplitude 0.5 has a mean square of 0.125. The bound leaves room for the delay and
    // some reduction but fails if the output falls silent.
    EXPECT_GT (energy / (20 * 512), 0.05);
}
