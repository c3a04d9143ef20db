// Several files at once (-j): the same outputs to the bit, the same summaries in the inputs' order (their speeds
// aside), the same errors and exit status as one file at a time; and Ctrl-C still stops every render and cleans up.

#include <gtest/gtest.h>

#include "AudioFiles.h"
#include "Tool.h"

using namespace rendertest;

namespace
{
/** Summary lines with the output folder named alike and the speed, which differs run to run, left out. */
juce::StringArray comparable (const std::string& out, const juce::String& folder)
{
    juce::StringArray lines;
    for (auto line : juce::StringArray::fromLines (juce::String (out).trim()))
        lines.add (line.replace (folder + "/", "OUT/").upToLastOccurrenceOf (", ", false, false));
    return lines;
}
} // namespace

TEST (RenderJobs, ParallelBatchMatchesOneFileAtATime)
{
    Scratch s;
    writeAudio (s / "a.wav", voiceChannels (1.5, 48000.0, 2), 48000.0, 32);
    writeAudio (s / "b.wav", voiceChannels (2.0, 44100.0, 1), 44100.0, 24);
    (s / "c.wav").replaceWithText ("not audio\n");
    writeAudio (s / "d.flac", voiceChannels (1.0, 96000.0, 2), 96000.0, 16);
    writeAudio (s / "e.aiff", voiceChannels (0.5, 22050.0, 1), 22050.0, 16);
    const std::vector<std::string> inputs { "a.wav", "b.wav", "c.wav", "d.flac", "e.aiff" };

    auto run = [&] (const char* jobs, const char* folder)
    {
        std::vector<std::string> args { "-j", jobs, "--mode", "bell", "--out-dir", folder };
        args.insert (args.end(), inputs.begin(), inputs.end());
        return render (args, s.dir());
    };
    const auto serial = run ("1", "serial");
    const auto parallel = run ("3", "parallel");

    EXPECT_EQ (serial.exitCode, 1);
    EXPECT_EQ (parallel.exitCode, serial.exitCode);
    EXPECT_EQ (parallel.err, serial.err);
    EXPECT_NE (serial.err.find ("c.wav: not a readable audio file"), std::string::npos) << serial.err;
    EXPECT_EQ (comparable (parallel.out, "parallel"), comparable (serial.out, "serial")) << parallel.out;
    EXPECT_EQ (comparable (serial.out, "serial").size(), 4) << serial.out;

    for (const char* name : { "a.wav", "b.wav", "d.flac", "e.aiff" })
    {
        const auto one = s.dir().getChildFile ("serial").getChildFile (name);
        const auto many = s.dir().getChildFile ("parallel").getChildFile (name);
        ASSERT_TRUE (one.existsAsFile()) << name;
        EXPECT_EQ (fileDigest (many), fileDigest (one)) << name;
    }
}

TEST (RenderJobs, CtrlCStopsEveryRenderAndLeavesNothingBehind)
{
    Scratch s;
    writeAudio (s / "one.wav", voiceChannels (120.0, 48000.0, 1), 48000.0, 16);
    writeAudio (s / "two.wav", voiceChannels (120.0, 48000.0, 1), 48000.0, 16);
    (s / "out").createDirectory();

    // The interrupt is sent once both renders are known to be running. Two minutes in one-sample blocks take seconds
    // even on a fast machine, so neither can end between that moment and the signal.
    const auto run = render ({ "-j2", "--block", "1", "--out-dir", "out", "one.wav", "two.wav" }, s.dir(),
                             whenRendering (s / "out", 2));

    EXPECT_EQ (run.exitCode, 130) << run.out << run.err;
    for (const char* name : { "one.wav", "two.wav" })
        EXPECT_NE (run.err.find (std::string ("zuzov-render: ") + name + ": interrupted; this file was not written"),
                   std::string::npos)
            << run.err;
    EXPECT_TRUE (s.dir().getChildFile ("out").findChildFiles (juce::File::findFiles, true, "*").isEmpty());
}
