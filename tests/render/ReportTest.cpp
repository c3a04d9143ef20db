// The --report folder: a plot per file that draws with no display, is the stated size and shows the reduction where
// the demo voice's bursts are and nowhere in its vowels, and a table with a row per file, failed ones included.

#include <gtest/gtest.h>

#include <cstdlib>

#include <juce_graphics/juce_graphics.h>

#include "AudioFiles.h"
#include "DemoVoice.h"
#include "ReportPlot.h"
#include "Tool.h"

using namespace rendertest;
namespace plot = zuzov::render::plot;

namespace
{
/** Per column of the reduction panel: whether it shows some reduction. */
std::vector<bool> cutColumns (const juce::Image& image)
{
    std::vector<bool> cut;
    for (int x = plot::left; x < plot::right; ++x)
    {
        bool found = false;
        for (int y = plot::reductionTop + 1; y < plot::reductionBottom - 1 && ! found; ++y)
            found = image.getPixelAt (x, y).getARGB() == plot::reductionColour.getARGB();
        cut.push_back (found);
    }
    return cut;
}

juce::StringArray tableRows (const juce::File& csv)
{
    return juce::StringArray::fromLines (csv.loadFileAsString().trimEnd());
}
} // namespace

TEST (RenderReport, PlotShowsTheReductionWhereTheBurstsAreWithNoDisplay)
{
    Scratch s;
    ASSERT_EQ (demoVoice ({ "voice.wav" }, s.dir()).exitCode, 0);
    const char* display = std::getenv ("DISPLAY");
    const std::string kept = display != nullptr ? display : "";
    unsetenv ("DISPLAY");
    const auto run = render ({ "--report", "report", "voice.wav", "out.wav" }, s.dir());
    if (! kept.empty())
        setenv ("DISPLAY", kept.c_str(), 1);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    ASSERT_EQ (render ({ "voice.wav", "plain.wav" }, s.dir()).exitCode, 0);
    EXPECT_EQ (fileDigest (s / "out.wav"), fileDigest (s / "plain.wav")) << "watching the render changed it";

    const auto image = juce::ImageFileFormat::loadFrom (s.dir().getChildFile ("report/out.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), plot::width);
    EXPECT_EQ (image.getHeight(), plot::height);

    // Every burst is cut across its width, and every stretch of reduction starts in a burst (its release may run on
    // into what follows, which in Split band mode leaves the vowels' low band alone).
    const auto voice = zuzov::demo::makeVoice (6.0, 48000.0);
    const auto cut = cutColumns (image);
    const double secondsPerColumn = 6.0 / (double) cut.size();
    const auto columnAt = [&] (double t) { return (size_t) (t / secondsPerColumn); };
    std::vector<double> burstStarts;
    for (const auto& seg : voice.segments)
        if (seg.kind == zuzov::demo::Segment::sibilant)
        {
            burstStarts.push_back (seg.start);
            for (size_t x = columnAt (seg.start + 0.03); x < columnAt (seg.end - 0.03); ++x)
                EXPECT_TRUE (cut[x]) << "no cut at " << x * secondsPerColumn << " s in the burst at " << seg.start;
        }
    std::vector<double> stretchStarts;
    for (size_t x = 0; x < cut.size(); ++x)
        if (cut[x] && (x == 0 || ! cut[x - 1]))
            stretchStarts.push_back ((double) x * secondsPerColumn);
    ASSERT_EQ (stretchStarts.size(), burstStarts.size());
    for (size_t i = 0; i < burstStarts.size(); ++i)
        EXPECT_NEAR (stretchStarts[i], burstStarts[i], 0.03) << "reduction starting away from a burst";

    const auto rows = tableRows (s.dir().getChildFile ("report/report.csv"));
    ASSERT_EQ (rows.size(), 2) << rows.joinIntoString ("\n");
    EXPECT_TRUE (rows[0].startsWith ("input,output,status,seconds,")) << rows[0];
    EXPECT_TRUE (rows[1].startsWith ("voice.wav,out.wav,ok,6.000,48000,1,6500,")) << rows[1];
    EXPECT_TRUE (rows[1].contains (",split,relative,")) << rows[1];
    EXPECT_TRUE (rows[1].endsWith (",out.png,")) << rows[1];

    // The deepest cut in the table is the summary's.
    juce::StringArray cells;
    cells.addTokens (rows[1], ",", "\"");
    const auto deepest = juce::String (cells[cells.size() - 4].getDoubleValue(), 1);
    EXPECT_NE (run.out.find ("deepest reduction " + deepest.toStdString() + " dB"), std::string::npos) << run.out;
    EXPECT_GT (cells[cells.size() - 7].getDoubleValue(), 1.0) << "band energy removed, dB";
}

TEST (RenderReport, TableHasARowPerFileAndExistingReportsNeedForce)
{
    Scratch s;
    writeAudio (s / "a.wav", voiceChannels (0.5, 48000.0, 2), 48000.0, 16);
    (s / "b.wav").replaceWithText ("not audio\n");
    (s / "sub").createDirectory();
    writeAudio (s.dir().getChildFile ("sub/a.flac"), voiceChannels (0.5, 44100.0, 1), 44100.0, 16);

    const auto first = render ({ "--report", "rep", "--out-dir", "out", "a.wav", "b.wav", "sub/a.flac" }, s.dir());
    EXPECT_EQ (first.exitCode, 1) << first.err;
    const auto rows = tableRows (s.dir().getChildFile ("rep/report.csv"));
    ASSERT_EQ (rows.size(), 4) << rows.joinIntoString ("\n");
    EXPECT_TRUE (rows[1].startsWith ("a.wav,out/a.wav,ok,")) << rows[1];
    EXPECT_TRUE (rows[1].endsWith (",a.png,")) << rows[1];
    EXPECT_TRUE (rows[2].startsWith ("b.wav,out/b.wav,failed,")) << rows[2];
    EXPECT_TRUE (rows[2].endsWith (",\"not a readable audio file (WAV, AIFF, FLAC or Ogg Vorbis)\"")) << rows[2];
    EXPECT_TRUE (rows[3].endsWith (",a-2.png,")) << "a second output named a gets a plot of its own: " << rows[3];
    // A column per setting the renderer offers (not the key, which it has no signal for), a failed row as wide.
    EXPECT_FALSE (rows[0].contains (",key,")) << rows[0];
    const auto cellCount = [] (const juce::String& row)
    {
        juce::StringArray cells;
        cells.addTokens (row, ",", "\"");
        return cells.size();
    };
    for (int r = 1; r < rows.size(); ++r)
        EXPECT_EQ (cellCount (rows[r]), cellCount (rows[0])) << rows[r];
    EXPECT_TRUE (s.dir().getChildFile ("rep/a-2.png").existsAsFile());

    const auto again = render ({ "--report", "rep", "--out-dir", "again", "a.wav" }, s.dir());
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_NE (again.err.find ("zuzov-render: rep/a.png: already exists (use --force to replace it)"),
               std::string::npos)
        << again.err;
    EXPECT_FALSE (s.dir().getChildFile ("again/a.wav").exists()) << "nothing is rendered when the report cannot be";

    EXPECT_EQ (render ({ "--force", "--report", "rep", "--out-dir", "again", "a.wav" }, s.dir()).exitCode, 0);
    EXPECT_EQ (tableRows (s.dir().getChildFile ("rep/report.csv")).size(), 2);
}

TEST (RenderReport, TimeSpentReducingLiesWithinTheFile)
{
    // A file shorter than the look-ahead flush that follows it: a cut still in force during the flush belongs to no
    // input and must not count.
    Scratch s;
    std::vector<float> hiss (30);
    juce::Random random (7);
    for (auto& x : hiss)
        x = random.nextFloat() - 0.5f;
    writeAudio (s / "hiss.wav", { hiss, hiss }, 44100.0, 16);

    ASSERT_EQ (render ({ "--report", "rep", "hiss.wav", "out.wav" }, s.dir()).exitCode, 0);
    const auto rows = tableRows (s.dir().getChildFile ("rep/report.csv"));
    ASSERT_EQ (rows.size(), 2);
    juce::StringArray cells;
    cells.addTokens (rows[1], ",", "\"");
    EXPECT_GT (cells[cells.size() - 4].getDoubleValue(), 0.0) << "the hiss is cut: " << rows[1];
    EXPECT_LE (cells[cells.size() - 6].getDoubleValue(), cells[3].getDoubleValue()) << rows[1];
}
