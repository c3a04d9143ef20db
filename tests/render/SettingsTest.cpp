// Every setting of the de-esser on the command line: with none given (or only the Lite's) the render is the very one
// the Lite plug-in makes, each one given reaches the engine, choices go by their names, and the listen signals are
// what the de-esser removes and what it hears.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AudioFiles.h"
#include "BandLevel.h"
#include "DemoVoice.h"
#include "Tool.h"
#include "ry/shell/ShellProcessor.h"
#include "zuzov/PresetsTable.h"
#include "zuzov/SettingsTable.h"

using namespace rendertest;

namespace
{
/** The demo voice as the command makes it (6 s, 48 kHz, mono 24-bit), and a stereo float copy whose channels differ. */
void makeVoices (const Scratch& s)
{
    // ASSERT_EQ in a helper returns from the helper alone: after a failure here the calling test
    // still goes on, without stereo.wav.
    ASSERT_EQ (demoVoice ({ "voice.wav" }, s.dir()).exitCode, 0);
    auto channels = voiceChannels (2.0, 44100.0, 2);
    // The second channel starts 700 samples further on, about 16 ms at 44.1 kHz, and wraps round.
    // With two equal channels, linking the detector or not would make no difference, and a render
    // that swapped the channels would pass.
    std::rotate (channels[1].begin(), channels[1].begin() + 700, channels[1].end());
    writeAudio (s / "stereo.wav", channels, 44100.0, 32);
}

// The two file names go after the options, input first. A failed run is recorded with EXPECT,
// since ASSERT cannot be used in a function that returns a value; the reading below happens either
// way.
Audio renderTo (const Scratch& s, std::vector<std::string> args, const char* input, const char* output)
{
    args.push_back (input);
    args.push_back (output);
    const auto run = render (args, s.dir());
    EXPECT_EQ (run.exitCode, 0) << run.err;
    return readAudio (s / output);
}

// The largest absolute sample difference over the channels. Renders of unlike length or channel
// count count as infinitely far apart, which fails any upper limit but meets any lower one.
float largestDifference (const Audio& a, const Audio& b)
{
    float d = a.length() == b.length() && a.channels.size() == b.channels.size() ? 0.0f : INFINITY;
    // The isfinite test is what keeps the loop from indexing channels or samples that b does not
    // have, as the shapes are known to match once d is finite.
    for (size_t c = 0; c < a.channels.size() && std::isfinite (d); ++c)
        for (size_t i = 0; i < a.length(); ++i)
            d = std::max (d, std::abs (a.channels[c][i] - b.channels[c][i]));
    return d;
}

/** The file through the Lite plug-in's own processor, driven plainly as a host renders offline: its four parameters
    set by id through their normalised values, 512-sample blocks, the latency flushed and trimmed. The renderer
    hosts the full engine instead; given nothing but the Lite's settings it must come out the same to the bit. */
Audio throughTheLitePlugin (const Audio& in, const std::vector<std::pair<const char*, float>>& values)
{
    ry::ShellProcessor lite;
    const auto set = in.channels.size() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    // Input and output get the same channel set, because the blocks below are processed in place.
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (lite.setBusesLayout (layout));
    for (const auto& [id, value] : values)
    {
        // The values arrive in their own units (5000 Hz, -20 dB), while a host sets parameters
        // from 0 to 1, so the parameter's own range does the conversion. The id has to be one the
        // Lite has, as the pointer is used directly.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (lite.state.getParameter (id));
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    // The offline flag and the parameters are in place before prepareToPlay, so the first block
    // already runs with them.
    lite.setNonRealtime (true);
    lite.prepareToPlay (in.rate, 512);

    // The latency is asked for after prepareToPlay, when the processor knows the sample rate.
    const int channels = (int) in.channels.size(), latency = lite.getLatencySamples();
    // The input is followed by as many zeros as the latency, to push its delayed end out. With 100
    // samples of latency, a 1000-sample input is run as 1100 samples, and samples 100 to 1099 are
    // the result.
    const auto total = (int) in.length() + latency;
    juce::AudioBuffer<float> all (channels, total);
    // A new AudioBuffer is not zeroed, and the tail past the input has to be silence.
    all.clear();
    for (int c = 0; c < channels; ++c)
        all.copyFrom (c, 0, in.channels[(size_t) c].data(), (int) in.length());
    juce::MidiBuffer midi;
    for (int pos = 0; pos < total; pos += 512)
    {
        // This buffer refers to a stretch of the whole one and copies nothing, so processBlock
        // writes its result straight back. The last block is shorter when the total is not a
        // multiple of 512.
        juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), channels, pos, std::min (512, total - pos));
        lite.processBlock (block, midi);
    }
    // Copying the input gives the result its rate and shape; the samples are then overwritten from
    // the latency onwards, exactly the input's length of them.
    Audio out = in;
    for (int c = 0; c < channels; ++c)
        std::copy (all.getReadPointer (c, latency), all.getReadPointer (c) + total, out.channels[(size_t) c].begin());
    return out;
}

// One render made in two ways. Where args names a setting that values leaves out, the case claims
// that the Lite already behaves like that.
struct LiteCase
{
    // It ends up in the test's name, which may hold letters, digits and underscores but no spaces.
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<const char*, float>> values; // the same, as the Lite plug-in's parameters
};

class RenderAsTheLite : public ::testing::TestWithParam<LiteCase>
{};
} // namespace

// Both sides start from the samples of the same float file, and the comparison has no tolerance. A
// difference in block handling, latency trimming or a default value between the renderer and the
// plug-in shows up here.
TEST_P (RenderAsTheLite, OutputIsBitIdenticalToTheLitePlugin)
{
    const auto& c = GetParam();
    Scratch s;
    makeVoices (s);
    const auto in = readAudio (s / "stereo.wav");
    const auto rendered = renderTo (s, c.args, "stereo.wav", "out.wav");
    const auto expected = throughTheLitePlugin (in, c.values);
    ASSERT_EQ (rendered.length(), expected.length());
    for (size_t ch = 0; ch < expected.channels.size(); ++ch)
        EXPECT_TRUE (rendered.channels[ch] == expected.channels[ch]) << "channel " << ch;
}

// In TheLitesHeldChoicesNamed the plug-in side is given no values: naming "Split band" and
// "relative" has to change nothing, as these are what the Lite does anyway. Its "Split band" is
// also the one mode spelled here with a capital and a space.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderAsTheLite,
    ::testing::Values (LiteCase { "NoOptions", {}, {} },
                       LiteCase { "TheLitesOwnSettings",
                                  { "--freq", "5000", "--thr", "-20", "--range", "12" },
                                  { { "freq", 5000.0f }, { "thr", -20.0f }, { "range", 12.0f } } },
                       LiteCase { "TheLitesHeldChoicesNamed", { "--mode", "Split band", "--detect", "relative" }, {} },
                       LiteCase { "Bypassed", { "--bypass" }, { { "bypass", 1.0f } } }),
    [] (const auto& test) { return std::string (test.param.name); });

// Digests of the demo voice's renders as the renderer made them when it drove the Lite plug-in itself.
TEST (RenderSettings, DemoVoiceRendersAsBeforeTheHiddenSettingsWereReachable)
{
    Scratch s;
    makeVoices (s);
    // The input's digest is checked first and ends the test, so that a changed demo voice is not
    // mistaken for a changed renderer.
    ASSERT_EQ (fileDigest (s / "voice.wav"), "35c10e7ab99e4182") << "the demo voice itself changed";
    const std::vector<std::pair<std::vector<std::string>, std::string>> pinned {
        { {}, "305ec0ba53a1869e" },
        { { "--freq", "5000", "--thr", "-20", "--range", "12", "--block", "100" }, "e48b14d0199f2cbd" },
    };
    // The digests cover the whole output file, so a change of header or sample format breaks them
    // as much as a change of sound. The second entry also renders in blocks of 100.
    for (const auto& [args, digest] : pinned)
    {
        // Each output is deleted at the end of its turn, since the renderer refuses a file that
        // already exists unless told otherwise.
        renderTo (s, args, "voice.wav", "out.wav");
        EXPECT_EQ (fileDigest (s / "out.wav"), digest) << (args.empty() ? "no options" : args[0]);
        (s / "out.wav").deleteFile();
    }
}

TEST (RenderSettings, EveryHiddenSettingReachesTheEngine)
{
    Scratch s;
    makeVoices (s);
    const auto reference = renderTo (s, {}, "stereo.wav", "reference.wav");

    // One setting at a time is moved away from the default render, so an option that is parsed but
    // not passed on leaves the output equal to the reference and fails. The link case depends on
    // the two channels being different.
    const std::vector<std::vector<std::string>> changes {
        { "--width", "0.5" }, { "--rel", "300" },   { "--mix", "50" },    { "--out", "-6" },          { "--look", "0" },
        { "--link", "0" },    { "--mode", "wide" }, { "--mode", "bell" }, { "--detect", "absolute" },
    };
    for (const auto& change : changes)
    {
        const auto changed = renderTo (s, change, "stereo.wav", "changed.wav");
        // 1e-4 of full scale is -80 dB, well above the rounding of a float render.
        EXPECT_GT (largestDifference (reference, changed), 1e-4f) << change[0] << " " << change[1];
        (s / "changed.wav").deleteFile();
    }
}

TEST (RenderSettings, MixAndOutputActInTheirOwnUnits)
{
    Scratch s;
    makeVoices (s);
    const auto in = readAudio (s / "stereo.wav");
    const auto reference = renderTo (s, {}, "stereo.wav", "reference.wav");

    // Wideband's untouched sound is the input itself (Split band's is its crossover's two bands summed).
    EXPECT_LT (largestDifference (in, renderTo (s, { "--mode", "wide", "--mix", "0" }, "stereo.wav", "dry.wav")), 1e-6f)
        << "no mix is the input, lined up";

    // 20 log10 (2) is 6.0206, so this gain is one half, and doubling the samples has to bring back
    // the reference render.
    auto halved = renderTo (s, { "--out", "-6.0206" }, "stereo.wav", "halved.wav");
    for (auto& channel : halved.channels)
        for (auto& x : channel)
            x *= 2.0f;
    EXPECT_LT (largestDifference (reference, halved), 1e-5f) << "-6.02 dB of output is half the amplitude";
}

// voice.wav is used for its 48 kHz rate: 5 ms of it is 48000 x 0.005 = 240 samples. With the
// latency kept, the output is longer than the input by just that much.
TEST (RenderSettings, LookAheadSetsTheLatencyTheSummaryReports)
{
    Scratch s;
    makeVoices (s);
    const auto run = render ({ "--look", "5", "--keep-latency", "voice.wav", "late.wav" }, s.dir());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.out.find ("latency 240 samples (5.00 ms, kept)"), std::string::npos) << run.out;
    EXPECT_EQ (readAudio (s / "late.wav").length(), readAudio (s / "voice.wav").length() + 240);
}

// The listen signal is checked by addition: the result plus what was removed has to equal a render
// in which nothing is reduced.
TEST (RenderSettings, RemovedIsWhatTheResultLacks)
{
    Scratch s;
    makeVoices (s);
    const auto result = renderTo (s, {}, "stereo.wav", "result.wav");
    const auto removed = renderTo (s, { "--listen", "removed" }, "stereo.wav", "removed.wav");
    // With no range the de-esser passes its whole reference sound (the crossover's two bands summed).
    auto untouched = renderTo (s, { "--range", "0" }, "stereo.wav", "untouched.wav");

    ASSERT_EQ (removed.length(), result.length());
    Audio sum = result;
    for (size_t c = 0; c < sum.channels.size(); ++c)
        for (size_t i = 0; i < sum.length(); ++i)
            sum.channels[c][i] += removed.channels[c][i];
    EXPECT_LT (largestDifference (sum, untouched), 1e-5f);
    // The sum would also match if nothing were removed at all, so the removed signal has to reach
    // at least -60 dB somewhere.
    float loudest = 0.0f;
    for (const auto& channel : removed.channels)
        for (float x : channel)
            loudest = std::max (loudest, std::abs (x));
    EXPECT_GT (loudest, 1e-3f) << "something is removed";
}

TEST (RenderSettings, BandIsTheDetectorsBand)
{
    Scratch s;
    makeVoices (s);
    const auto in = readAudio (s / "voice.wav");
    const auto band = renderTo (s, { "--listen", "band" }, "voice.wav", "band.wav");
    ASSERT_EQ (band.length(), in.length());

    // Made again with the length and rate of voice.wav for the times of its segments; the sound
    // that is measured comes from the files.
    const auto voice = zuzov::demo::makeVoice (6.0, 48000.0);
    // Input and listen signal are each measured in a low band for the vowels and a high one for
    // the bursts. The comparison is between levels, so the detector's band need not match these
    // edges.
    const auto lowIn = bandFiltered (in.channels[0], 48000.0, 60.0, 3500.0);
    const auto lowBand = bandFiltered (band.channels[0], 48000.0, 60.0, 3500.0);
    const auto highIn = bandFiltered (in.channels[0], 48000.0, 5000.0, 10000.0);
    const auto highBand = bandFiltered (band.channels[0], 48000.0, 5000.0, 10000.0);
    for (const auto& seg : voice.segments)
    {
        // 25 ms are left off both ends of a segment, so a segment from 1.0 to 1.2 s is measured
        // from 1.025 to 1.175 s, away from its neighbours and its own edges.
        const double from = seg.start + 0.025, to = seg.end - 0.025;
        // A vowel has to lose more than 20 dB of its lows, while the other segments may lose less
        // than 6 dB of their highs.
        if (seg.kind == zuzov::demo::Segment::voiced)
            EXPECT_LT (levelDb (lowBand, 48000.0, from, to), levelDb (lowIn, 48000.0, from, to) - 20.0)
                << "vowel at " << seg.start << " s";
        else
            EXPECT_GT (levelDb (highBand, 48000.0, from, to), levelDb (highIn, 48000.0, from, to) - 6.0)
                << "burst at " << seg.start << " s";
    }
}

TEST (RenderSettings, PresetFillsInWhatTheOptionsBesideItLeaveOut)
{
    // The expected numbers are read from the table, so retuning the preset does not break the
    // test. Its name must stay in the table, as the search result is dereferenced at once.
    const auto& harsh = *std::find_if (std::begin (zuzov::factoryPresets), std::end (zuzov::factoryPresets),
                                       [] (const zuzov::FactoryPreset& p) { return juce::String (p.name) == "harsh"; });
    Scratch s;
    makeVoices (s);
    const auto spelled = renderTo (s,
                                   { "--freq", juce::String (harsh.frequencyHz).toStdString(), "--thr",
                                     juce::String (harsh.thresholdDb).toStdString(), "--range", "6" },
                                   "stereo.wav", "spelled.wav");
    // The preset is tried before and after the option beside it, and both have to match the
    // spelled-out render exactly: an explicit range wins whatever the order.
    EXPECT_EQ (
        largestDifference (renderTo (s, { "--preset", "harsh", "--range", "6" }, "stereo.wav", "after.wav"), spelled),
        0.0f);
    EXPECT_EQ (
        largestDifference (renderTo (s, { "--range", "6", "--preset", "harsh" }, "stereo.wav", "before.wav"), spelled),
        0.0f);
    // A user who saw the preset in a host types its label.
    EXPECT_EQ (
        largestDifference (
            renderTo (s, { "--preset", "harsh sibilance", "--range", "6" }, "stereo.wav", "labelled.wav"), spelled),
        0.0f);

    const auto list = render ({ "--list-presets" }, s.dir());
    EXPECT_EQ (list.exitCode, 0);
    // Trimmed because the final line end would otherwise count as one more, empty, line.
    const auto lines = juce::StringArray::fromLines (juce::String (list.out).trim());
    EXPECT_EQ (lines.size(), (int) (std::size (zuzov::factoryPresets) + std::size (zuzov::full::factoryPresets)))
        << list.out;
    EXPECT_TRUE (lines.contains ("harsh         Harsh Sibilance        Lite  Frequency "
                                 + juce::String (harsh.frequencyHz, 0) + " Hz  Threshold "
                                 + juce::String (harsh.thresholdDb, 0) + " dB  Range " + juce::String (harsh.rangeDb, 0)
                                 + " dB"))
        << list.out;
}

// The full edition's presets set every setting: each renders exactly as its values spelled out as options do (a
// keyed one as if unkeyed, since a file has no side-chain, and saying so), and an option beside it still wins.
TEST (RenderSettings, FullEditionPresetsSetEverySetting)
{
    Scratch s;
    makeVoices (s);
    for (const auto& preset : zuzov::full::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        std::vector<std::string> spelled;
        // The settings table, the preset's values and the parameter indices share one order, so i
        // means the same setting in all three.
        for (int i = 0; i < zuzov::fxp::count; ++i)
        {
            const auto& setting = zuzov::fxp::table::settings[i];
            if (! setting.rendered || i == zuzov::fxp::bypass)
                continue;
            spelled.push_back (std::string ("--") + setting.id);
            // A choice is held as the index of its key, so it is cast and looked up; other
            // settings are written as numbers.
            spelled.push_back (setting.kind == ry::ParamSpec::choice
                                   ? std::string (setting.keys[(int) preset.values[i]])
                                   : juce::String (preset.values[i]).toStdString());
        }
        // Both renders get the same --out, so they agree only if the option wins over the preset's
        // own value. --force is there because the output names are used again for the next preset.
        spelled.insert (spelled.end(), { "--out", "-3", "--force" });
        const auto expected = renderTo (s, spelled, "stereo.wav", "spelled.wav");
        const auto run = render ({ "--force", "--preset", preset.label, "--out", "-3", "stereo.wav", "preset.wav" },
                                 s.dir());
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (largestDifference (readAudio (s / "preset.wav"), expected), 0.0f);
        const bool keyed = preset.values[zuzov::fxp::key] > 0.5;
        // Compared with keyed instead of just searched for, so the note must also stay away for
        // the presets that do not use a side-chain.
        EXPECT_EQ (run.err.find ("keys the detector from a side-chain, which a file has not") != std::string::npos,
                   keyed)
            << run.err;
    }
}
