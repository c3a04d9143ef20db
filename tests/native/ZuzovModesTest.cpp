/*
 * Runs steady tones through the engine in each mode and listen setting, and reads each tone's gain
 * from the end of the output, once everything has settled. A loud 6500 Hz sibilant pins the
 * reduction at the 8 dB range, which makes the expected gains plain numbers; a range of 0 gives
 * the case without reduction. Modes change through the rig's values, which the engine gets with
 * every block, while listening changes through messages and stays until the next one.
 */
#include <gtest/gtest.h>

#include "ZuzovRig.h"

using namespace zuzov::testing;
using zuzov::Engine;

namespace
{
constexpr float wideband = 0, splitBand = 1, dynamicBell = 2;

Values with (std::initializer_list<std::pair<int, float>> changes)
{
    auto v = defaults();
    for (const auto& [index, value] : changes)
        v[(size_t) index] = value;
    return v;
}

/** A sibilant that keeps the reduction at the full 8 dB range, plus a quieter probe tone. */
std::vector<float> sibilantWith (double probe, int n = 48000)
{
    return mixed (sine (6500, 0.5, n), sine (probe, 0.1, n));
}

// Absolute detection keeps the probe's level out of the reading. The 0.5 sibilant reads about -6
// dB, 34 above the threshold; the knee would ask for 32, so the range of 8 decides.
Values fullReduction (float mode)
{
    return with ({ { Engine::kMode, mode }, { Engine::kDetect, 1 }, { Engine::kThr, -40 } });
}

// Measures the last 0.1 s, which holds whole cycles of any tone at a multiple of 10 Hz. The
// engine's delay does not matter, as the amplitude is taken whatever the phase. The output needs
// at least 4800 samples.
double gainDb (const std::vector<float>& out, double frequency, double amplitude)
{
    return decibels (amplitudeAt (out, out.size() - 4800, 4800, frequency) / amplitude);
}

std::vector<float> voice (int n)
{
    return mixed (mixed (sine (300, 0.1, n), sine (2000, 0.1, n)), sine (7000, 0.1, n));
}
} // namespace

TEST (ZuzovModes, WithoutReductionEveryModeGivesItsReference)
{
    for (float mode : { wideband, splitBand, dynamicBell })
    {
        SCOPED_TRACE (mode);
        const auto values = with ({ { Engine::kMode, mode }, { Engine::kRange, 0 } });

        // With nothing taken off, listening to the cut must be silent from the first sample on.
        Rig cut (values);
        cut.send ("set", "listen", "cut");
        for (float y : cut.processMono (voice (9600)))
            ASSERT_NEAR (y, 0.0f, 1e-6);

        // A mix of 0 is the reference rather than the input, because the split band turns the
        // phase even at unity gain.
        Rig full (values), dry (with ({ { Engine::kMode, mode }, { Engine::kRange, 0 }, { Engine::kMix, 0 } }));
        const auto wet = full.processMono (voice (9600));
        const auto blended = dry.processMono (voice (9600));
        for (size_t i = 0; i < wet.size(); ++i)
            ASSERT_NEAR (wet[i], blended[i], 1e-6) << i;
    }
}

TEST (ZuzovModes, EachModeTakesTheRangeOffWhereItShould)
{
    struct Case
    {
        const char* name;
        float mode;
        double probe, gain;
    };
    const Case cases[] = {
        { "wideband, low", wideband, 100, -8 },
        { "wideband, high", wideband, 16000, -8 },
        { "split band, well below the crossover", splitBand, 100, 0 },
        { "split band, well above it", splitBand, 16000, -8 },
        { "bell, far from the frequency", dynamicBell, 100, 0 },
    };
    for (const auto& c : cases)
    {
        Rig rig (fullReduction (c.mode));
        const auto out = rig.processMono (sibilantWith (c.probe));
        EXPECT_NEAR ((double) rig.report()["redL"], 8.0, 0.01) << c.name;
        EXPECT_NEAR (gainDb (out, c.probe, 0.1), c.gain, 0.1) << c.name;
    }

    // A probe at 6500 Hz would merge with the sibilant, so here the sibilant is its own probe.
    Rig bell (fullReduction (dynamicBell));
    const auto out = bell.processMono (sine (6500, 0.5, 48000));
    EXPECT_NEAR (gainDb (out, 6500, 0.5), -8.0, 0.05) << "bell at the frequency";
}

TEST (ZuzovModes, ListenBandHearsTheUndelayedSideChain)
{
    for (float mix : { 100.0f, 0.0f })
    {
        Rig rig (with ({ { Engine::kMix, mix } }));
        rig.send ("set", "listen", "band");
        const auto input = sibilantWith (300);
        const auto out = rig.processMono (input);
        EXPECT_NEAR (gainDb (out, 6500, 0.5), 0.0, 0.01) << "mix " << mix; // the band's centre reads 0 dB
        EXPECT_LT (gainDb (out, 300, 0.1), -60.0) << "mix " << mix;
    }

    // Bypass wins over listening: the whole input comes out, 2 ms or 96 samples late.
    Rig bypassed (with ({ { Engine::kBypass, 1 } }));
    bypassed.send ("set", "listen", "band");
    const auto input = sibilantWith (300, 9600);
    const auto out = bypassed.processMono (input);
    for (size_t i = 96; i < out.size(); ++i)
        ASSERT_NEAR (out[i], input[i - 96], 1e-6) << i;
}

TEST (ZuzovModes, ListenFollowsTheFaceSetting)
{
    Rig rig (fullReduction (wideband));
    // Each call carries on with the same engine, so the first part of its 24000 samples lets the
    // new setting settle before the end is measured.
    auto heard = [&rig]
    {
        const auto out = rig.processMono (sibilantWith (300, 24000));
        return std::pair { gainDb (out, 6500, 0.5), gainDb (out, 300, 0.1) };
    };
    // The dip leaves 0.398 of the amplitude, so 0.602 is lost, about -4.4 dB. Wideband takes the
    // same share from both tones.
    const double lost = decibels (1.0 - std::pow (10.0, -8.0 / 20.0)); // what an 8 dB dip takes off

    struct Step
    {
        const char* key;
        const char* value;
        double sibilant, low; // dB; below -60 means gone
    };
    // The order matters: the "freq" step expects the band still heard from the step before it, and
    // the last shows that an unknown value turns listening off.
    const Step steps[] = {
        { "listen", "off", -8, -8 },     { "listen", "band", 0, -100 },
        { "freq", "off", 0, -100 }, // not a face setting: changes nothing
        { "listen", "cut", lost, lost }, { "listen", "whatever", -8, -8 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (std::string (step.key) + " " + step.value);
        rig.send ("set", step.key, step.value);
        const auto [sibilant, low] = heard();
        EXPECT_NEAR (sibilant, step.sibilant, 0.1);
        if (step.low < -60)
            EXPECT_LT (low, -60.0);
        else
            EXPECT_NEAR (low, step.low, 0.1);
    }
}

TEST (ZuzovModes, SwitchingModeCrossfades)
{
    Rig rig (fullReduction (wideband));
    rig.processMono (sibilantWith (100, 24000));
    // Takes effect with the next block, on an engine already settled at the full reduction.
    rig.values[Engine::kMode] = splitBand;
    const auto out = rig.processMono (sibilantWith (100, 9600));

    // 10 ms windows hold whole cycles of both tones: the low tone climbs from -8 dB back to unity, not at once.
    std::vector<double> level;
    for (size_t at = 0; at + 480 <= out.size(); at += 480)
        level.push_back (decibels (amplitudeAt (out, at, 480, 100) / 0.1));
    // The second window, 10 to 20 ms after the switch, must lie between the two modes' levels:
    // neither still at -8 dB nor already at unity.
    EXPECT_GT (level[1], -7.5);
    EXPECT_LT (level[1], -1.0);
    for (size_t i = 2; i < level.size(); ++i)
        EXPECT_GE (level[i], level[i - 1] - 0.01) << i;
    EXPECT_NEAR (level.back(), 0.0, 0.05);
}

TEST (ZuzovModes, IdenticalChannelsStayIdenticalAtAnyLink)
{
    for (float link : { 0.0f, 50.0f, 100.0f })
    {
        Rig rig (with ({ { Engine::kLink, link } }));
        auto left = sibilantWith (300, 9600), right = left;
        rig.process (left, right);
        EXPECT_EQ (left, right) << "link " << link;
        const auto r = rig.report();
        // Makes sure that a reduction was at work, since equal channels would prove little if both
        // had passed untouched.
        EXPECT_GT ((double) r["redL"], 1.0);
        EXPECT_EQ ((double) r["redL"], (double) r["redR"]);
    }
}
