// What the renderer is for: with default settings the sibilant bursts of the demo voice lose at least 6 dB in the
// 5-10 kHz band, while what lies below the crossover (about 4.3 kHz) in the voiced parts is left alone (within
// 0.2 dB). Measured on the rendered file against the input, over the known times of each burst and vowel, away from
// their fades and from the attack and release at their edges.

#include <gtest/gtest.h>

#include "AudioFiles.h"
#include "BandLevel.h"
#include "DemoVoice.h"
#include "Tool.h"

using namespace rendertest;

namespace
{
constexpr double seconds = 6.0;
constexpr double edge = 0.025; // left out at both ends of every segment

struct Material
{
    double rate;
    int channels;
    bool fromCommand; // made by zuzov-demo-voice (mono 24-bit) rather than written here
};

class RenderDeEss : public ::testing::TestWithParam<Material>
{};

juce::File makeInput (const Material& m, const Scratch& scratch)
{
    const auto file = scratch / "voice.wav";
    if (m.fromCommand)
    {
        const auto run = demoVoice ({ "--seconds", "6", "--rate", std::to_string ((int) m.rate), "voice.wav" },
                                    scratch.dir());
        EXPECT_EQ (run.exitCode, 0) << run.err;
    }
    else
        writeAudio (file, voiceChannels (seconds, m.rate, m.channels), m.rate, 32);
    return file;
}
} // namespace

TEST_P (RenderDeEss, SibilantsLoseAtLeast6dBAndVoicedPartsKeepTheirLowBand)
{
    const auto m = GetParam();
    Scratch scratch;
    makeInput (m, scratch);

    const auto run = render ({ "voice.wav", "out.wav" }, scratch.dir());
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto in = readAudio (scratch / "voice.wav");
    const auto out = readAudio (scratch / "out.wav");
    ASSERT_EQ ((int) in.channels.size(), m.channels);
    ASSERT_EQ (out.channels.size(), in.channels.size());
    ASSERT_EQ (out.length(), in.length());

    const auto voice = zuzov::demo::makeVoice (seconds, m.rate);
    ASSERT_EQ (in.length(), voice.samples.size());
    double weakestCut = 1e9, largestChange = 0.0;

    for (size_t c = 0; c < in.channels.size(); ++c)
    {
        const auto highIn = bandFiltered (in.channels[c], m.rate, 5000.0, 10000.0);
        const auto highOut = bandFiltered (out.channels[c], m.rate, 5000.0, 10000.0);
        const auto lowIn = bandFiltered (in.channels[c], m.rate, 60.0, 3500.0);
        const auto lowOut = bandFiltered (out.channels[c], m.rate, 60.0, 3500.0);

        for (const auto& s : voice.segments)
        {
            const double from = s.start + edge, to = s.end - edge;
            if (s.kind == zuzov::demo::Segment::sibilant)
            {
                const double cut = levelDb (highIn, m.rate, from, to) - levelDb (highOut, m.rate, from, to);
                EXPECT_GE (cut, 6.0) << "burst at " << s.start << " s, channel " << c;
                weakestCut = std::min (weakestCut, cut);
            }
            else
            {
                const double change = levelDb (lowOut, m.rate, from, to) - levelDb (lowIn, m.rate, from, to);
                EXPECT_LT (std::abs (change), 0.2) << "vowel at " << s.start << " s, channel " << c;
                largestChange = std::max (largestChange, std::abs (change));
            }
        }
    }
    RecordProperty ("weakest_burst_cut_db", juce::String (weakestCut, 2).toStdString());
    RecordProperty ("largest_voiced_change_db", juce::String (largestChange, 3).toStdString());
}

INSTANTIATE_TEST_SUITE_P (Materials, RenderDeEss,
                          ::testing::Values (Material { 48000.0, 1, true }, Material { 44100.0, 2, false },
                                             Material { 96000.0, 1, false }),
                          [] (const auto& test)
                          {
                              return std::to_string ((int) test.param.rate)
                                     + (test.param.channels == 1 ? "Mono" : "Stereo")
                                     + (test.param.fromCommand ? "FromDemoVoiceCommand" : "");
                          });
