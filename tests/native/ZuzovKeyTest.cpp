// The key: at Sidechain the detector listens to the side-chain the host gives for the block, and what it finds is
// taken off the main signal; at Input, or with no side-chain given, the side-chain changes nothing.

#include <gtest/gtest.h>

#include "ZuzovRig.h"

using namespace zuzov::testing;
using zuzov::Engine;

namespace
{
constexpr float input = 0, sidechain = 1;
constexpr int length = 48000;

/** A quiet tone well above the crossover in both signals: in Split band it takes whatever reduction is made. */
constexpr double probe = 16000, probeLevel = 0.01;

/** Sibilance: a sine in the middle of the band, which reads 0 dB relative and asks for the whole 8 dB range. */
std::vector<float> hiss()
{
    return mixed (sine (6500, 0.5, length), sine (probe, probeLevel, length));
}

/** No sibilance: a vowel, its band some 40 dB under the threshold. */
std::vector<float> vowel()
{
    return mixed (sine (300, 0.3, length), sine (probe, probeLevel, length));
}

Values keyAt (float key)
{
    auto v = defaults();
    v[Engine::kKey] = key;
    return v;
}

enum class Side { none, mono, stereo };

struct Heard
{
    std::vector<float> left, right;
    double reduction; // dB in force at the end, left channel
};

Heard run (float key, const std::vector<float>& main, const std::vector<float>& side, Side given)
{
    Rig rig (keyAt (key));
    Heard h { main, main, 0.0 };
    if (given == Side::none)
        rig.process (h.left, h.right);
    else
        rig.processKeyed (h.left, h.right, side, given == Side::stereo ? &side : nullptr);
    h.reduction = rig.report()["redL"];
    return h;
}

double gainDb (const std::vector<float>& out, double frequency, double amplitude)
{
    return decibels (amplitudeAt (out, out.size() - 4800, 4800, frequency) / amplitude);
}
} // namespace

TEST (ZuzovKey, TheDetectorListensToTheKeyOnlyWhenChosenAndGiven)
{
    struct Case
    {
        const char* name;
        float key;
        bool mainHisses; // else the key hisses
        Side given;
        double reduction;
    };
    const Case cases[] = {
        { "keyed: the key hisses, the main is clean", sidechain, false, Side::stereo, 8.0 },
        { "keyed by a mono key", sidechain, false, Side::mono, 8.0 },
        { "keyed: the main hisses, the key is clean", sidechain, true, Side::stereo, 0.0 },
        { "keyed, but no side-chain given: the main hisses", sidechain, true, Side::none, 8.0 },
        { "input: the key hisses, the main is clean", input, false, Side::stereo, 0.0 },
        { "input: the main hisses, the key is clean", input, true, Side::stereo, 8.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto main = c.mainHisses ? hiss() : vowel();
        const auto h = run (c.key, main, c.mainHisses ? vowel() : hiss(), c.given);
        EXPECT_NEAR (h.reduction, c.reduction, 0.05);
        // Split band: what lies above the crossover in the main signal takes the reduction, the vowel under it none.
        EXPECT_NEAR (gainDb (h.left, probe, probeLevel), -c.reduction, 0.1);
        EXPECT_NEAR (gainDb (h.right, probe, probeLevel), -c.reduction, 0.1);
        if (! c.mainHisses)
        {
            EXPECT_NEAR (gainDb (h.left, 300, 0.3), 0.0, 0.05);
        }
    }
}

TEST (ZuzovKey, WithoutTheKeyTheSideChainChangesNothingAtAll)
{
    // Bit for bit what the de-esser gives with no side-chain, whatever the side-chain holds.
    for (const bool mainHisses : { true, false })
    {
        SCOPED_TRACE (mainHisses ? "the main hisses" : "the key hisses");
        const auto main = mainHisses ? hiss() : vowel(), side = mainHisses ? vowel() : hiss();
        const auto alone = run (input, main, side, Side::none);
        EXPECT_EQ (run (input, main, side, Side::stereo).left, alone.left);
        EXPECT_EQ (run (sidechain, main, side, Side::none).left, alone.left);
    }
}

TEST (ZuzovKey, ChoosingTheKeyCrossfadesTheDetector)
{
    // The key chosen while the main hisses and the key is a clean vowel: the detector's input crossfades from the one
    // to the other over some 20 ms, so the reduction lets go gradually, not at once.
    Rig rig (keyAt (input));
    auto left = hiss(), right = left;
    const auto key = vowel();
    rig.processKeyed (left, right, key, nullptr);
    ASSERT_NEAR ((double) rig.report()["redL"], 8.0, 0.05);

    rig.values[Engine::kKey] = sidechain;
    const auto more = hiss();
    std::vector<double> reduction;
    for (size_t at = 0; at < 9600; at += 128)
    {
        std::vector<float> l (more.begin() + (long) at, more.begin() + (long) at + 128), r = l;
        const std::vector<float> k (key.begin() + (long) at, key.begin() + (long) at + 128);
        rig.processKeyed (l, r, k, nullptr, 128);
        reduction.push_back (rig.report()["redL"]);
    }
    EXPECT_GT (reduction[1], 7.5) << "the first sub-blocks still hear mostly the input";
    EXPECT_LT (reduction.back(), 0.5) << "and the key takes over";
    for (size_t i = 1; i < reduction.size(); ++i)
        EXPECT_LE (reduction[i], reduction[i - 1] + 1e-9) << i;
}

TEST (ZuzovKey, TheSideChainIsTakenWheneverTheDetectorHearsIt)
{
    // The frame takes the side-chain only while the engine says it listens. Against an engine that takes it always,
    // bit for bit, while the key is chosen and left and chosen again, with the key's sound changing between: any
    // sub-block that hears the key without having taken it hears the last one taken instead.
    struct TakesAlways : Engine
    {
        bool listensToSidechain() const override { return true; }
    };
    Engine engine;
    TakesAlways always;
    engine.prepare (48000.0, 512, 2);
    always.prepare (48000.0, 512, 2);

    const auto main = mixed (hiss(), vowel()), hissing = hiss(), clean = vowel();
    auto values = keyAt (sidechain);
    std::vector<float> out[2] = { main, main };
    const int block = 100; // not a whole number of sub-blocks, so the key's changes fall inside them
    for (int at = 0, index = 0; at + block <= length; at += block, ++index)
    {
        // Chosen for the first 40 blocks, then left for 80 (its glide back takes some 20 ms, 10 blocks), chosen
        // again for 80, and left; the key hisses in every other stretch of 30 blocks.
        values[Engine::kKey] = (index < 40 || (index >= 120 && index < 200)) ? sidechain : input;
        const float* key = ((index / 30) % 2 == 0 ? hissing : clean).data() + at;
        for (int which = 0; which < 2; ++which)
        {
            Engine& e = which == 0 ? engine : always;
            std::vector<float> right (out[which].begin() + at, out[which].begin() + at + block);
            float* channels[] = { out[which].data() + at, right.data() };
            juce::AudioBuffer<float> buffer (channels, 2, block);
            e.setSidechain (key, nullptr);
            e.process (buffer, values.data(), {});
        }
    }
    EXPECT_EQ (out[0], out[1]);
    EXPECT_NE (out[0], main) << "the de-esser did nothing: the case shows nothing";
}
