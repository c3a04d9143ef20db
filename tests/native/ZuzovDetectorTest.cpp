#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <iterator>

#include "ZuzovRig.h"
#include "zuzov/dsp/Knee.h"

using namespace zuzov::testing;
using zuzov::Engine;

namespace
{
/** The largest detector reading over the last 0.1 s of a steady signal; what comes before lets the 1 ms power and
    the 50 ms whole-signal level settle. */
double settledReading (Values values, const std::vector<float>& signal)
{
    Rig rig (values);
    std::vector<float> settle (signal.begin(), signal.end() - 4800), last (signal.end() - 4800, signal.end());
    rig.processMono (settle);
    rig.report();
    rig.processMono (last);
    return rig.report()["det"];
}

/** How far the 1 ms power of a sine at f swings above its mean, in dB: the reading's ripple at 2f. */
double rippleDb (double f)
{
    const double a = 1.0 - std::exp (-1.0 / 48.0);
    const double w = 2.0 * M_PI * 2.0 * f / 48000.0;
    return decibels (std::sqrt (1.0 + a / std::abs (std::complex<double> (1.0) - (1.0 - a) * std::polar (1.0, -w))));
}

Values with (std::initializer_list<std::pair<int, float>> changes)
{
    auto v = defaults();
    for (const auto& [index, value] : changes)
        v[(size_t) index] = value;
    return v;
}

std::vector<float> constant (float level, int n)
{
    return std::vector<float> ((size_t) n, level);
}
} // namespace

TEST (ZuzovDetector, AbsoluteReadingOfASineInTheBandIsItsPeakLevel)
{
    struct Case
    {
        float frequency, width;
        double amplitude;
    };
    for (const Case c : { Case { 6500, 1.2f, 1.0 }, Case { 6500, 0.3f, 0.25 }, Case { 6500, 3.0f, 0.05 },
                          Case { 3000, 1.2f, 0.5 }, Case { 11000, 0.5f, 0.1 } })
    {
        const auto values = with (
            { { Engine::kFreq, c.frequency }, { Engine::kWidth, c.width }, { Engine::kDetect, 1 } });
        SCOPED_TRACE (std::to_string (c.frequency) + " Hz, " + std::to_string (c.width) + " oct");
        const double reading = settledReading (values, sine (c.frequency, c.amplitude, 24000));
        EXPECT_GE (reading, decibels (c.amplitude) - 0.01);
        EXPECT_LE (reading, decibels (c.amplitude) + rippleDb (c.frequency) + 0.01);
    }
}

TEST (ZuzovDetector, RelativeReadingIsTheBandAgainstTheWholeSignal)
{
    // A DC offset carries power without ripple and never reaches the band: 0.5 DC is "2 x power" 0.5, so a band
    // sine of amplitude a reads 10 log10 (a^2 / (0.5 + a^2)).
    const double a30 = std::sqrt (0.5 * 1e-3 / (1.0 - 1e-3));
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        double reading;
    };
    const Case cases[] = {
        { "only sibilance", sine (6500, 0.5, 24000), 0.0 },
        { "band 30 dB under the whole", mixed (sine (6500, a30, 24000), constant (0.5f, 24000)), -30.0 },
        { "-100 dB falls away below -70", sine (6500, 1e-5, 24000), -30.0 },
    };
    for (const auto& c : cases)
    {
        const double reading = settledReading (defaults(), c.signal);
        EXPECT_GE (reading, c.reading - 0.01) << c.name;
        EXPECT_LE (reading, c.reading + 2.0 * rippleDb (6500) + 0.01) << c.name;
    }
}

TEST (ZuzovDetector, KneeGivesItsTargets)
{
    // Threshold -14 dB: readings -14, -12, -10 and 0 dB.
    EXPECT_EQ (zuzov::kneeReduction (-3.0), 0.0);
    EXPECT_EQ (zuzov::kneeReduction (0.0), 0.0);
    EXPECT_EQ (zuzov::kneeReduction (2.0), 0.5);
    EXPECT_EQ (zuzov::kneeReduction (4.0), 2.0);
    EXPECT_EQ (zuzov::kneeReduction (14.0), 12.0);
    EXPECT_NEAR (zuzov::kneeReduction (4.0 - 1e-9), 2.0, 1e-8);
}

TEST (ZuzovDetector, SteadyReductionFollowsKneeAndRange)
{
    struct Case
    {
        double level;
        float range;
        double reduction;
    };
    for (const Case c :
         { Case { -14, 24, 0 }, Case { -12, 24, 0.5 }, Case { -10, 24, 2 }, Case { 0, 24, 12 }, Case { 0, 8, 8 } })
    {
        Rig rig (with ({ { Engine::kDetect, 1 }, { Engine::kRange, c.range } }));
        rig.processMono (sine (6500, std::pow (10.0, c.level / 20.0), 24000));
        const auto r = rig.report();
        // The 0.5 ms attack rides the top of the reading's ripple.
        EXPECT_GE ((double) r["redL"], c.reduction - 0.01) << c.level << " dB, range " << c.range;
        EXPECT_LE ((double) r["redL"], c.reduction + rippleDb (6500) + 0.01) << c.level << " dB, range " << c.range;
        EXPECT_EQ ((double) r["redL"], (double) r["redR"]);
    }
}

TEST (ZuzovDetector, StereoLinkSharesTheLargerReduction)
{
    struct Case
    {
        float link;
        double rightReduction, rightGainDb;
    };
    for (const Case c : { Case { 100, 8, -8 }, Case { 0, 0, 0 } })
    {
        Rig rig (with ({ { Engine::kLink, c.link }, { Engine::kMode, 0 } })); // Wideband: the right's vowel dips too
        auto left = sine (6500, 0.3, 24000), right = sine (300, 0.3, 24000);
        rig.process (left, right);
        const auto r = rig.report();

        EXPECT_NEAR ((double) r["redL"], 8.0, 0.05) << "link " << c.link;
        EXPECT_NEAR ((double) r["redR"], c.rightReduction, 0.05) << "link " << c.link;
        EXPECT_NEAR (decibels (amplitudeAt (right, 19200, 4800, 300) / 0.3), c.rightGainDb, 0.1) << "link " << c.link;
    }
}

TEST (ZuzovDetector, LookAheadStartsTheReductionBeforeTheSibilant)
{
    // A DC pilot (never in the band) shows the gain; a sibilant enters the input at sample 4800.
    for (float look : { 0.0f, 2.0f })
    {
        SCOPED_TRACE (look);
        Rig rig (
            with ({ { Engine::kMode, 0 }, { Engine::kDetect, 1 }, { Engine::kThr, -40 }, { Engine::kLook, look } }));
        auto signal = constant (0.01f, 9600);
        for (size_t i = 4800; i < signal.size(); ++i)
            signal[i] += 0.5f * (float) std::sin (2.0 * M_PI * 6500.0 * (double) (i - 4800) / 48000.0);
        const auto out = rig.processMono (signal);
        const int latency = rig.engine.latencySamples();
        EXPECT_EQ (latency, look == 0.0f ? 0 : 96);

        EXPECT_EQ (out[4799], 0.01f); // no reduction yet: the gain is exactly 1
        if (latency > 0)
        {
            EXPECT_LT (out[(size_t) (4800 + latency - 1)], 0.01f * std::pow (10.0f, -4.0f / 20.0f));
        }
    }
}

TEST (ZuzovDetector, WithoutReductionTheDelayedInputPassesUntouched)
{
    for (float mode : { 0.0f, 2.0f })
    {
        Rig rig (with ({ { Engine::kMode, mode } }));
        const auto input = sine (1000, 0.1, 4800);
        const auto out = rig.processMono (input);
        for (size_t i = 96; i < out.size(); ++i)
            ASSERT_EQ (out[i], input[i - 96]) << "mode " << mode << " at " << i;
    }
}

TEST (ZuzovDetector, FrequencyGlidesWithoutAClickAndSettlesOnTheNewDesign)
{
    // Split band without reduction is an all-pass: a low sine stays a sine while the crossover moves under it.
    auto values = with ({ { Engine::kRange, 0 } });
    Rig moving (values);
    auto before = moving.processMono (sine (300, 0.5, 4800));
    moving.values[Engine::kFreq] = 8000.0f;
    const auto whole = sine (300, 0.5, 48000);
    std::vector<float> rest (whole.begin() + 4800, whole.end());
    const auto after = moving.processMono (rest);

    // A click is broadband: the fourth difference all but removes the low sine and shows any step or kink.
    auto roughness = [] (const std::vector<float>& y, size_t from, size_t to)
    {
        double most = 0.0;
        for (size_t i = from + 4; i < to; ++i)
            most = std::max (most,
                             std::abs ((double) y[i] - 4.0 * y[i - 1] + 6.0 * y[i - 2] - 4.0 * y[i - 3] + y[i - 4]));
        return most;
    };
    EXPECT_LT (roughness (after, 0, 4800), 2.0 * roughness (before, 2400, 4800));

    values[Engine::kFreq] = 8000.0f;
    Rig fresh (values);
    const auto reference = fresh.processMono (whole);
    for (size_t i = 40000; i < 48000; ++i)
        ASSERT_NEAR (after[i - 4800], reference[i], 1e-6) << i;
}

TEST (ZuzovDetector, AMoveTooSmallToRedesignForStillEndsOnItsOwnDesign)
{
    // 6500 to 6510 Hz is less than the glide goes before the filters are redesigned; the band it listens to must
    // still be the new one once the glide arrives. A tone at the lower edge shows the band's place: the edge's
    // 24 dB per octave turn a tenth of a percent into some 0.4 % of level.
    auto values = with ({ { Engine::kRange, 0 } });
    Rig moving (values);
    moving.send ("set", "listen", "band");
    const auto tone = sine (4300, 0.5, 48000);
    moving.processMono (std::vector<float> (tone.begin(), tone.begin() + 4800));
    moving.values[Engine::kFreq] = 6510.0f;
    const auto after = moving.processMono (std::vector<float> (tone.begin() + 4800, tone.end()));

    values[Engine::kFreq] = 6510.0f;
    Rig fresh (values);
    fresh.send ("set", "listen", "band");
    const auto reference = fresh.processMono (tone);
    for (size_t i = 40000; i < 48000; ++i)
        ASSERT_NEAR (after[i - 4800], reference[i], 1e-6) << i;
}

TEST (ZuzovDetector, LatencyIsTheLookAheadInWholeSamples)
{
    struct Case
    {
        float look;
        double rate;
        int latency;
    };
    // 0.03125 ms at 48 kHz is 1.5 samples and 0.09375 ms is 4.5: halves go to the even neighbour.
    for (const Case c :
         { Case { 2, 44100, 88 }, Case { 2, 48000, 96 }, Case { 2, 96000, 192 }, Case { 10, 192000, 1920 },
           Case { 0, 48000, 0 }, Case { 0.03125f, 48000, 2 }, Case { 0.09375f, 48000, 4 } })
    {
        zuzov::Engine engine;
        engine.prepare (c.rate, 512, 2);
        auto values = with ({ { Engine::kLook, c.look } });
        EXPECT_EQ (engine.latencyHint (values.data()), c.latency) << c.look << " ms at " << c.rate;
    }
}

TEST (ZuzovDetector, DigitalSilenceReadsNothingAndTakesNothingOff)
{
    for (float detect : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (detect == 0.0f ? "Relative" : "Absolute");
        Rig rig (with ({ { Engine::kDetect, detect }, { Engine::kThr, -60 }, { Engine::kRange, 24 } }));
        rig.processMono (constant (0.0f, 12000));
        auto r = rig.report();
        EXPECT_NEAR ((double) r["det"], -120.0, 1e-3);
        EXPECT_EQ ((double) r["reduction"], 0.0);
        EXPECT_EQ ((double) r["redL"], 0.0);

        // Silence after a sibilant lets go as well.
        rig.processMono (sine (6500, 0.5, 4800));
        EXPECT_GT ((double) rig.report()["reduction"], 20.0);
        rig.processMono (constant (0.0f, 48000));
        rig.report();
        rig.processMono (constant (0.0f, 4800));
        r = rig.report();
        EXPECT_NEAR ((double) r["det"], -120.0, 1e-3);
        EXPECT_LT ((double) r["redL"], 1e-3);
    }
}

namespace
{
struct TracePoint
{
    double t, red, det;
};

/** The left reduction in force and the reading since the previous block, after every block of n samples. */
std::vector<TracePoint> traced (Values values, std::vector<float> signal, int n)
{
    Rig rig (values);
    std::vector<TracePoint> out;
    for (size_t at = 0; at + (size_t) n <= signal.size(); at += (size_t) n)
    {
        std::vector<float> block (signal.begin() + (long) at, signal.begin() + (long) at + n);
        rig.processMono (block, n);
        const auto r = rig.report();
        out.push_back ({ (double) (at + (size_t) n) / 48000.0, (double) r["redL"], (double) r["det"] });
    }
    return out;
}

/** Where the target stands still the reduction moves as a pure exponential, so the first and last of the points
    give the time constant whatever the moment the movement began. */
template <typename Value>
double timeConstant (const std::vector<TracePoint>& points, Value value)
{
    const auto& a = points.front();
    const auto& b = points.back();
    return (b.t - a.t) / std::log (value (a) / value (b));
}

template <typename Keep>
std::vector<TracePoint> only (const std::vector<TracePoint>& points, Keep keep)
{
    std::vector<TracePoint> kept;
    std::copy_if (points.begin(), points.end(), std::back_inserter (kept), keep);
    return kept;
}
} // namespace

TEST (ZuzovDetector, AttackReleaseAndRelativeFallKeepTheirTimes)
{
    // Absolute, no look-ahead, threshold -60 dB: a 0 dB sibilant asks for the full range (6 dB) from its first
    // samples, and silence asks for nothing once the 1 ms power has fallen 60 dB.
    const auto base = with ({ { Engine::kDetect, 1 },
                              { Engine::kMode, 0 },
                              { Engine::kLook, 0 },
                              { Engine::kThr, -60 },
                              { Engine::kRange, 6 } });
    auto burst = [] (double seconds, double after)
    {
        auto x = sine (6500, 1.0, (int) (seconds * 48000));
        x.resize ((size_t) std::lround ((seconds + after) * 48000 / 64) * 64, 0.0f);
        return x;
    };

    const auto attack = only (traced (base, burst (0.01, 0), 8),
                              [] (const TracePoint& p) { return p.red > 6 * 0.3 && p.red < 6 * 0.95; });
    ASSERT_GE (attack.size(), 3u);
    EXPECT_NEAR (timeConstant (attack, [] (const TracePoint& p) { return 6 - p.red; }), 0.0005, 0.03 * 0.0005);

    for (float rel : { 10.0f, 60.0f, 500.0f })
    {
        auto values = base;
        values[(size_t) Engine::kRel] = rel;
        const auto release = only (traced (values, burst (0.02, 6 * rel / 1000), 64), [] (const TracePoint& p)
                                   { return p.t > 0.02 && p.red < 6 * 0.5 && p.red > 6 * 0.02; });
        ASSERT_GE (release.size(), 3u) << rel;
        EXPECT_NEAR (timeConstant (release, [] (const TracePoint& p) { return p.red; }), rel / 1000.0,
                     0.03 * rel / 1000.0)
            << "release " << rel << " ms";
    }

    // Relative: a loud vowel with a soft sibilant 40 dB under it all along; the vowel stops (at a zero crossing) at
    // 0.2 s. The band's reading then climbs as the whole signal's level falls towards the sibilant's own:
    // 10^(-det/10) - 1 falls as the level's excess, with the level's time constant.
    std::vector<float> x ((size_t) (0.6 * 48000));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) ((i < 9600 ? 0.5 * std::sin (2.0 * M_PI * 300.0 * (double) i / 48000.0) : 0.0)
                        + 0.005 * std::sin (2.0 * M_PI * 6500.0 * (double) i / 48000.0));
    const auto fall = only (traced (with ({ { Engine::kLook, 0 } }), x, 128),
                            [] (const TracePoint& p) { return p.t > 0.25 && p.t < 0.4; });
    EXPECT_NEAR (timeConstant (fall, [] (const TracePoint& p) { return std::pow (10.0, -p.det / 10.0) - 1.0; }), 0.05,
                 0.0025);
}
