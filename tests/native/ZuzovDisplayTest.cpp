/*
 * Feeds tones, silence and set-ups to the engine and its Spectrum, and checks what a report then
 * holds: the peak readings, the reduction in force and 64 band powers. A report covers the audio
 * since the one before, so the order of processing and reporting decides what each test sees. The
 * last test analyses on one thread while another sets up and pushes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "ZuzovRig.h"

using namespace zuzov::testing;
using zuzov::Spectrum;

namespace
{
// A report without a spectrum gives an empty vector, so the callers' size checks catch it.
std::vector<double> spectrumOf (const juce::var& report)
{
    std::vector<double> bands;
    if (auto* array = report["spec"].getArray())
        for (const auto& v : *array)
            bands.push_back (v);
    return bands;
}
} // namespace

TEST (ZuzovDisplay, ReportBeforePrepareHasNoSpectrum)
{
    zuzov::Engine engine;
    auto object = new juce::DynamicObject();
    // The var holds a counted reference to the object, which lives as long as the var and needs no
    // delete.
    juce::var report (object);
    engine.report (*object);

    EXPECT_FALSE (object->hasProperty ("spec"));
    EXPECT_EQ ((double) report["reduction"], 0.0);
    EXPECT_EQ ((double) report["det"], -120.0);
    EXPECT_EQ ((double) report["redL"], 0.0);
    EXPECT_EQ ((double) report["redR"], 0.0);
}

TEST (ZuzovDisplay, ReportKeysComeInOrder)
{
    Rig rig;
    rig.processMono (sine (6500, 0.5, 4800));
    const auto report = rig.report();
    const auto& props = report.getDynamicObject()->getProperties();
    // Properties keep the order in which they were set, so a key that moves fails here as a
    // missing one does.
    const char* keys[] = { "type", "inPk", "outPk",     "latency", "load", "overruns", "sr",
                           "live", "span", "reduction", "det",     "redL", "redR",     "spec" };
    ASSERT_EQ (props.size(), 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (props.getName (i).toString(), keys[i]);
    EXPECT_EQ (spectrumOf (report).size(), 64u);
}

TEST (ZuzovDisplay, PeaksShowWhatHappenedSinceTheLastReport)
{
    Rig rig;
    rig.processMono (sine (6500, 0.5, 24000));
    const auto first = rig.report();
    rig.processMono (sine (6500, 0.5, 4800));
    const auto second = rig.report();
    for (const auto& r : { first, second })
    {
        // The sibilant is the whole signal, so Relative reads 0 dB, 14 above the -14 dB threshold.
        // The knee asks for 12 dB and the range holds it to 8.
        EXPECT_NEAR ((double) r["reduction"], 8.0, 0.05);
        EXPECT_NEAR ((double) r["det"], 0.0, 0.1);
    }

    // No block has run since the last report, so the peaks are back at rest.
    const auto idle = rig.report();
    EXPECT_EQ ((double) idle["reduction"], 0.0);
    EXPECT_EQ ((double) idle["det"], -120.0);
    EXPECT_NEAR ((double) idle["redL"], 8.0, 0.05); // the reduction in force stays

    // Preparing again clears the reduction in force too, which a report alone leaves standing.
    rig.engine.prepare (48000.0, 512, 2);
    const auto fresh = rig.report();
    EXPECT_EQ ((double) fresh["redL"], 0.0);
    EXPECT_EQ ((double) fresh["det"], -120.0);
}

TEST (ZuzovDisplay, TransformLengthFollowsTheRate)
{
    for (auto [rate, length] :
         { std::pair { 44100.0, 2048 }, { 48000.0, 2048 }, { 88200.0, 4096 }, { 96000.0, 4096 }, { 192000.0, 4096 } })
    {
        Spectrum spectrum;
        EXPECT_FALSE (spectrum.ready());
        spectrum.setup (rate);
        EXPECT_TRUE (spectrum.ready());
        EXPECT_EQ (spectrum.size(), length) << rate;
    }

    Spectrum at48;
    at48.setup (48000.0);
    // Half a bin is added so that bin k spans k to k + 1. 20 Hz lies at 0.85 bins, which gives
    // 1.35, inside bin 1.
    EXPECT_NEAR (at48.edgeBins (0), 20.0 * 2048.0 / 48000.0 + 0.5, 1e-12); // the lowest bands share bins
    EXPECT_NEAR (at48.edgeBins (64), 20000.0 * 2048.0 / 48000.0 + 0.5, 1e-9);
}

TEST (ZuzovDisplay, FullScaleSineReadsItsPowerInItsBand)
{
    Rig rig;
    rig.processMono (sine (1000, 1.0, 4800));
    const auto bands = spectrumOf (rig.report());
    ASSERT_EQ (bands.size(), 64u);

    // A full-scale sine counts as 1 in total, not as its mean square of 0.5.
    EXPECT_NEAR (std::accumulate (bands.begin(), bands.end(), 0.0), 1.0, 0.01);
    EXPECT_NEAR (bands[36], 0.97, 0.01); // 974 to 1085 Hz
    // 1000 Hz lies only about one bin above the lower edge of band 36, so the window's spread
    // reaches band 35.
    EXPECT_NEAR (bands[35] + bands[36], 1.0, 0.01);
    for (double b : bands)
        EXPECT_GE (b, 0.0);
}

TEST (ZuzovDisplay, SilenceReadsZeroEverywhere)
{
    Rig rig;
    rig.processMono (std::vector<float> (4800, 0.0f));
    EXPECT_EQ (spectrumOf (rig.report()), std::vector<double> (64, 0.0));
}

TEST (ZuzovDisplay, AnalysisRunsBesideSetUpsAtChangingRates)
{
    // A host may prepare again at another rate, perhaps on its audio thread, while the editor's report analyses.
    Spectrum spectrum;
    // Set up before the thread starts, so the first analysis already has a transform to work with.
    spectrum.setup (48000.0);
    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
            const double rates[] { 96000.0, 22050.0, 192000.0, 44100.0, 88200.0, 48000.0, 176400.0, 32000.0 };
            for (int round = 0; round < 400; ++round)
            {
                spectrum.setup (rates[round % 8]);
                // 3000 samples fill a transform of 2048 but not one of 4096, so some set-ups come
                // before a whole window has been pushed.
                for (int i = 0; i < 3000; ++i)
                    spectrum.push (0.5f * std::sin (0.2f * (float) i));
            }
            done = true;
        });

    int analyses = 0;
    for (int p = 0; ! done; p += 77, ++analyses)
        for (float band : spectrum.analyse (p))
            ASSERT_TRUE (std::isfinite (band) && band >= 0.0f);
    audio.join();
    // Without this the test would pass even if the thread had ended before a single analysis ran.
    EXPECT_GT (analyses, 0);
}
