// What the renderer writes: the input's channels, rate, length and bit depth (or the nearest the format holds, said
// in the summary), output lined up with the input (or delayed by the latency on request), the same result whatever
// the host block size, and quiet or chatty output as asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AudioFiles.h"
#include "Tool.h"

using namespace rendertest;

namespace
{
// One conversion: the file to make, the file to render it to, and the depth expected in the
// result.
struct FormatCase
{
    const char* name;
    const char* input;
    int channels;
    double rate;
    // Depth the input is written with; 32 in a WAV file means float samples.
    int bits;
    const char* output;
    // Equal to the input depth where the output format can hold it; otherwise the note must say
    // what was written instead.
    int writtenBits;
    bool writtenFloat;
    const char* note; // expected in the summary when the depth changed, else empty
};

class RenderFormats : public ::testing::TestWithParam<FormatCase>
{};

// Largest absolute sample difference, comparing a[i] with b[i + offset]. There is no bounds check:
// b needs at least the channels of a and a.length() + offset samples, so compare the lengths
// first. If a is empty the result is 0, which would pass any tolerance.
float largestDifference (const Audio& a, const Audio& b, size_t offset = 0)
{
    float d = 0.0f;
    for (size_t c = 0; c < a.channels.size(); ++c)
        for (size_t i = 0; i < a.length(); ++i)
            d = std::max (d, std::abs (a.channels[c][i] - b.channels[c][i + offset]));
    return d;
}

/** A stereo float file at 48 kHz whose two channels differ, so a swap or a shift shows. */
void writeStereoVoice (const juce::File& f, double seconds)
{
    auto channels = voiceChannels (seconds, 48000.0, 2);
    // Moves the second channel 1000 samples (about 21 ms) earlier, wrapping its start round to the
    // end. Before that the channels differ just in gain. The signal must hold at least 1000
    // samples; the shortest used here, 0.5 s, has 24,000.
    std::rotate (channels[1].begin(), channels[1].begin() + 1000, channels[1].end());
    // Float samples matter for the 1e-6 comparisons below: one 16-bit step is about 3e-5, so
    // rounding alone would fail them.
    writeAudio (f, channels, 48000.0, 32);
}
} // namespace

// Makes the input, renders it with default settings and compares the properties of both files as
// read back. Sample values are not looked at here.
TEST_P (RenderFormats, KeepsChannelsRateLengthAndDepth)
{
    const auto& c = GetParam();
    Scratch s;
    writeAudio (s / c.input, voiceChannels (1.0, c.rate, c.channels), c.rate, c.bits);

    const auto run = render ({ c.input, c.output }, s.dir());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // A changed depth is reported in the summary on standard output, so standard error stays empty
    // for those entries too.
    EXPECT_EQ (run.err, "");

    const auto in = readAudio (s / c.input);
    const auto out = readAudio (s / c.output);
    EXPECT_EQ (out.channels.size(), (size_t) c.channels);
    EXPECT_EQ (out.rate, c.rate);
    // Compared with the input as read back rather than with the nominal second, so what counts is
    // the length the renderer itself was given.
    EXPECT_EQ (out.length(), in.length());
    EXPECT_EQ (out.bits, c.writtenBits);
    EXPECT_EQ (out.isFloat, c.writtenFloat);

    const bool noted = run.out.find ("written as") != std::string::npos;
    // Works both ways: a note must appear when the depth changes and must not appear when it is
    // kept.
    EXPECT_EQ (noted, *c.note != 0) << run.out;
    if (*c.note != 0)
    {
        EXPECT_NE (run.out.find (c.note), std::string::npos) << run.out;
    }
}

// The depth changes in three entries: 8-bit goes up to 16 for FLAC, and 32-bit float goes down to
// 24 for FLAC and for AIFF. The others keep theirs, including float from WAV to WAV. Rates run
// from 22,050 to 192,000 Hz.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderFormats,
    ::testing::Values (FormatCase { "Wav16Mono", "in.wav", 1, 44100.0, 16, "out.wav", 16, false, "" },
                       FormatCase { "Wav24StereoToFlac", "in.wav", 2, 48000.0, 24, "out.flac", 24, false, "" },
                       FormatCase { "Wav8ToFlac", "in.wav", 1, 22050.0, 8, "out.flac", 16, false,
                                    "written as 16-bit, the nearest FLAC holds" },
                       FormatCase { "FloatToFlac", "in.wav", 2, 96000.0, 32, "out.flac", 24, false,
                                    "written as 24-bit, the nearest FLAC holds" },
                       FormatCase { "FloatToAiff", "in.wav", 1, 48000.0, 32, "out.aiff", 24, false,
                                    "written as 24-bit, the nearest AIFF holds" },
                       FormatCase { "Aiff24Stereo", "in.aiff", 2, 44100.0, 24, "out.aif", 24, false, "" },
                       FormatCase { "Flac16ToWav", "in.flac", 2, 48000.0, 16, "out.wav", 16, false, "" },
                       FormatCase { "OggToWav", "in.ogg", 2, 44100.0, 16, "out.wav", 16, false, "" },
                       FormatCase { "FloatStaysFloat", "in.wav", 2, 192000.0, 32, "out.wav", 32, true, "" }),
    [] (const auto& test) { return std::string (test.param.name); });

// Bypass leaves the samples as they are, so any remaining difference is one of timing. By default
// the latency is trimmed and output sample i equals input sample i; with --keep-latency it equals
// input sample i - 96.
TEST (RenderFiles, BypassedOutputIsTheInputLinedUpOrDelayedByTheLatency)
{
    Scratch s;
    writeStereoVoice (s / "in.wav", 1.0);
    const auto in = readAudio (s / "in.wav");

    ASSERT_EQ (render ({ "--bypass", "in.wav", "aligned.wav" }, s.dir()).exitCode, 0);
    const auto aligned = readAudio (s / "aligned.wav");
    ASSERT_EQ (aligned.length(), in.length());
    EXPECT_LT (largestDifference (in, aligned), 1e-6f);

    const auto run = render ({ "--bypass", "--keep-latency", "in.wav", "delayed.wav" }, s.dir());
    ASSERT_EQ (run.exitCode, 0);
    // 96 samples at 48,000 Hz are 2.00 ms.
    EXPECT_NE (run.out.find ("latency 96 samples (2.00 ms, kept)"), std::string::npos) << run.out;
    const auto delayed = readAudio (s / "delayed.wav");
    // The file grows by the latency, so the end of the input is not cut off.
    ASSERT_EQ (delayed.length(), in.length() + 96);
    // The added samples come first and must be exactly zero, not merely quiet.
    for (const auto& channel : delayed.channels)
        EXPECT_TRUE (std::all_of (channel.begin(), channel.begin() + 96, [] (float x) { return x == 0.0f; }));
    EXPECT_LT (largestDifference (in, delayed, 96), 1e-6f);
}

// Takes a render without --block as the reference and compares other block sizes with it, with
// processing active rather than bypassed.
TEST (RenderFiles, HostBlockSizeDoesNotChangeTheResult)
{
    Scratch s;
    writeStereoVoice (s / "in.wav", 1.5);
    ASSERT_EQ (render ({ "in.wav", "512.wav" }, s.dir()).exitCode, 0);
    const auto reference = readAudio (s / "512.wav");

    // From a block of one sample, through a size that is no power of two, to one that does not
    // divide the input: 72,000 samples are 17 blocks of 4096 and 2,368 over.
    for (const char* block : { "1", "100", "4096" })
    {
        const auto name = std::string (block) + ".wav";
        ASSERT_EQ (render ({ "--block", block, "in.wav", name }, s.dir()).exitCode, 0);
        const auto other = readAudio (s / name.c_str());
        ASSERT_EQ (other.length(), reference.length()) << block;
        // Allows for rounding but not for gain changes that fall at different samples.
        EXPECT_LT (largestDifference (reference, other), 1e-5f) << "block " << block;
    }
}

// Values out of range are not errors: the run succeeds, says on standard error what it used
// instead, and renders with that.
TEST (RenderFiles, SettingsReachTheProcessorAndAreHeldToTheirRanges)
{
    Scratch s;
    writeStereoVoice (s / "in.wav", 1.0);

    const auto gentle = render ({ "--thr", "0", "in.wav", "gentle.wav" }, s.dir());
    const auto held = render ({ "--range", "50", "--thr", "-90", "in.wav", "held.wav" }, s.dir());
    ASSERT_EQ (gentle.exitCode, 0) << gentle.err;
    ASSERT_EQ (held.exitCode, 0) << held.err;

    EXPECT_NE (held.err.find ("zuzov-render: note: --range 50 held to 24 dB"), std::string::npos) << held.err;
    EXPECT_NE (held.err.find ("zuzov-render: note: --thr -90 held to -60 dB"), std::string::npos) << held.err;
    // With the threshold at 0 dB this voice is never reduced, which shows that --thr has an
    // effect.
    EXPECT_NE (gentle.out.find ("deepest reduction 0.0 dB"), std::string::npos) << gentle.out;
    // Matches the held range of 24 dB and not the 50 asked for, so the limit applies to the
    // processing and not just to the note.
    EXPECT_NE (held.out.find ("deepest reduction 24.0 dB"), std::string::npos) << held.out;
}

// The first run creates out/a.wav and checks the summary; the second depends on that file being
// there, since it must replace it without a word.
TEST (RenderFiles, SummaryLinesOnlyWhenNotQuietAndForceReplaces)
{
    Scratch s;
    writeStereoVoice (s / "a.wav", 0.5);
    writeAudio (s / "b.ogg", voiceChannels (0.5, 44100.0, 1), 44100.0, 16);

    const auto run = render ({ "--out-dir", "out", "a.wav", "b.ogg" }, s.dir());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "") << "no progress bar when standard error is not a terminal";
    // Trimming removes the final line break, which could otherwise count as an extra line.
    const auto lines = juce::StringArray::fromLines (juce::String (run.out).trim());
    ASSERT_EQ (lines.size(), 2) << run.out;
    // Stops before the reduction figure, which depends on the material; the speed at the end of
    // the line depends on the machine, so just its unit is checked.
    EXPECT_TRUE (lines[0].startsWith ("a.wav -> out/a.wav: 0.50 s, 48000 Hz stereo 32-bit float, latency 96 samples "
                                      "(2.00 ms, trimmed), deepest reduction "))
        << lines[0];
    EXPECT_TRUE (lines[0].endsWith ("x real time")) << lines[0];
    // An Ogg input is written as WAV in the output folder. The latency stays near 2 ms at this
    // rate: 0.002 x 44,100 is 88.2, so 88 samples.
    EXPECT_TRUE (lines[1].startsWith ("b.ogg -> out/b.wav: 0.50 s, 44100 Hz mono 16-bit, latency 88 samples"))
        << lines[1];

    // Bypass makes the new file match the input, so the comparison below can tell it from the
    // processed one of the first run.
    const auto quiet = render ({ "--quiet", "--force", "--bypass", "--out-dir", "out", "a.wav" }, s.dir());
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_EQ (quiet.out + quiet.err, "");
    EXPECT_LT (largestDifference (readAudio (s / "a.wav"), readAudio (s.dir().getChildFile ("out/a.wav"))), 1e-6f)
        << "--force replaced the earlier result";
}
