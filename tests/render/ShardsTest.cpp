// A batch cut among the workers of a cluster: the list of inputs (--files-from), the shares (--shard, or a Slurm
// array task's own), a rerun that finishes a stopped batch (--skip-existing) beside the default refusal and --force,
// and the shares' report tables joined back into one (--merge-reports).

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/stat.h>

#include "AudioFiles.h"
#include "Tool.h"

using namespace rendertest;

namespace
{
/** Short mono inputs f1.wav ... fN.wav, each a different length so that no two outputs are alike. */
std::vector<std::string> makeInputs (const Scratch& s, int count)
{
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
    {
        names.push_back ("f" + std::to_string (i) + ".wav");
        // f1.wav lasts 0.25 s (12000 samples) and f5.wav 0.45 s (21600 samples).
        writeAudio (s.dir().getChildFile (names.back()), voiceChannels (0.2 + 0.05 * i, 48000.0, 1), 48000.0, 16);
    }
    return names;
}

/** The file names in a folder, hidden ones included. */
std::set<std::string> filesIn (const juce::File& dir)
{
    std::set<std::string> names;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*"))
        names.insert (f.getFileName().toStdString());
    // A second pass for names that start with a dot, so that an unfinished temporary file left in
    // an output folder makes a comparison fail.
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, ".*"))
        names.insert (f.getFileName().toStdString());
    return names;
}

// The first list is taken by value, so the caller's stays as it was. Its arguments come before the
// others, which matters where the result is a list of inputs.
std::vector<std::string> withArgs (std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert (args.end(), more.begin(), more.end());
    return args;
}

// Tells whether a file was replaced as well as whether its contents changed. Rendering the same
// input again gives the same digest, so only the inode shows that the file is a new one.
struct Identity
{
    ino_t inode = 0;
    std::string digest;
};

Identity identity (const juce::File& f)
{
    // Zeroed first, so a file that cannot be read by stat comes out with inode 0.
    struct stat st
    {};
    stat (f.getFullPathName().toRawUTF8(), &st);
    return { st.st_ino, fileDigest (f) };
}

juce::StringArray tableLines (const juce::File& csv)
{
    // The end is trimmed so that the table's last line end does not become an empty row.
    return juce::StringArray::fromLines (csv.loadFileAsString().trimEnd());
}
} // namespace

TEST (RenderShards, EveryFileFallsToExactlyOneShareAndTheSharesInterleave)
{
    Scratch s;
    const auto inputs = makeInputs (s, 5);
    // The batch rendered in one go is the reference that each share's files are compared with.
    ASSERT_EQ (render (withArgs ({ "--out-dir", "whole" }, inputs), s.dir()).exitCode, 0);

    // Seven shares for five files leave shares 6 and 7 with nothing to do, which still has to end
    // with status 0.
    for (const int n : { 1, 2, 3, 5, 7 })
    {
        std::map<std::string, int> taken; // output name -> how many shares wrote it
        for (int k = 1; k <= n; ++k)
        {
            // Each share writes to a folder of its own, so what it took can be read from the
            // folder and no share meets another's output.
            const auto folder = "n" + std::to_string (n) + "k" + std::to_string (k);
            const auto shard = std::to_string (k) + "/" + std::to_string (n);
            const auto run = render (withArgs ({ "--shard", shard, "--out-dir", folder }, inputs), s.dir());
            ASSERT_EQ (run.exitCode, 0) << shard << "\n" << run.err;

            std::set<std::string> expected;
            // Shares are dealt like cards: share k of n takes places k, k + n, k + 2n and so on.
            // Of five files, share 2 of 3 starts at index 1 and gets f2 and f5.
            for (size_t i = (size_t) k - 1; i < inputs.size(); i += (size_t) n)
                expected.insert (inputs[i]);
            const auto written = filesIn (s.dir().getChildFile (folder));
            EXPECT_EQ (written, expected) << shard;
            for (const auto& name : written)
            {
                ++taken[name];
                EXPECT_EQ (fileDigest (s.dir().getChildFile (folder).getChildFile (name)),
                           fileDigest (s.dir().getChildFile ("whole").getChildFile (name)))
                    << shard << " " << name;
            }
        }
        // The map gives 0 for a name that no share wrote, so a file left out fails here just as
        // one rendered twice does.
        for (const auto& name : inputs)
            EXPECT_EQ (taken[name], 1) << name << " over " << n << " shares";
    }
}

TEST (RenderShards, TwoInputsForOneOutputAreRefusedWhicheverSharesTheyFallTo)
{
    // Every share plans the whole list, so the second x.wav is refused even by the worker that never sees the first.
    Scratch s;
    for (const char* dir : { "a", "b" })
    {
        s.dir().getChildFile (dir).createDirectory();
        writeAudio (s.dir().getChildFile (dir).getChildFile ("x.wav"), voiceChannels (0.3, 48000.0, 1), 48000.0, 16);
    }
    // Share 2 of 2 holds b/x.wav alone. The message still names a/x.wav, which belongs to the
    // other worker.
    const auto second = render ({ "--shard", "2/2", "--out-dir", "out", "a/x.wav", "b/x.wav" }, s.dir());
    EXPECT_EQ (second.exitCode, 1);
    EXPECT_NE (second.err.find ("zuzov-render: b/x.wav: its output out/x.wav is already the output of a/x.wav"),
               std::string::npos)
        << second.err;
    EXPECT_FALSE ((s / "out/x.wav").exists());

    // The first share is not held back by the clash: a/x.wav came first in the list, so it keeps
    // the output name.
    const auto first = render ({ "--shard", "1/2", "--out-dir", "out", "a/x.wav", "b/x.wav" }, s.dir());
    EXPECT_EQ (first.exitCode, 0) << first.err;
    EXPECT_TRUE ((s / "out/x.wav").existsAsFile());
}

namespace
{
// An environment with the share it stands for. A case with an empty message does not look at the
// standard error text.
struct SlurmCase
{
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> extraArgs;
    int exitCode;
    // Empty where the run is refused, so the test also asks that a refused task writes nothing.
    std::vector<int> rendered; // 1-based places in the six-file list
    std::string message;       // on standard error, after "zuzov-render: "
};

class RenderSlurmArray : public ::testing::TestWithParam<SlurmCase>
{};
} // namespace

TEST_P (RenderSlurmArray, TakesTheTasksShareOrSaysWhyItCannot)
{
    const auto& c = GetParam();
    Scratch s;
    const auto inputs = makeInputs (s, 6);
    // The environment goes to the launched command through Launch, so the test program's own
    // variables are not changed.
    const auto run = render (withArgs (withArgs ({ "--out-dir", "out" }, c.extraArgs), inputs), s.dir(), {},
                             Launch { c.env, {} });

    EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
    std::set<std::string> expected;
    // Places count from 1 as shares do, indices from 0.
    for (const int place : c.rendered)
        expected.insert (inputs[(size_t) place - 1]);
    EXPECT_EQ (filesIn (s / "out"), expected) << run.err;
    if (! c.message.empty())
    {
        EXPECT_NE (run.err.find ("zuzov-render: " + c.message), std::string::npos) << run.err;
    }
}

// The share is the task's distance from the first index in steps, plus one. In InSteps (25 - 5) /
// 10 + 1 = 3, and share 3 of 4 of six files is place 3 alone, as the next would be 7. In
// UnevenList three indices from 1 in steps of 1 would end at 3, not 9. In OffTheSteps index 3 lies
// between 2 and 4. Both are refused with status 2, as is a missing count, because a guessed share
// could leave files out or do them twice.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderSlurmArray,
    ::testing::Values (SlurmCase { "NoArrayRendersAll", {}, {}, 0, { 1, 2, 3, 4, 5, 6 }, "" },
                       SlurmCase { "FromZero",
                                   { "SLURM_ARRAY_TASK_ID=0", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_MAX=3",
                                     "SLURM_ARRAY_TASK_COUNT=4", "SLURM_ARRAY_TASK_STEP=1" },
                                   {},
                                   0,
                                   { 1, 5 },
                                   "note: share 1 of 4 (from Slurm's array variables): 2 of 6 files" },
                       SlurmCase { "FromOneWithoutStep",
                                   { "SLURM_ARRAY_TASK_ID=4", "SLURM_ARRAY_TASK_MIN=1", "SLURM_ARRAY_TASK_MAX=4",
                                     "SLURM_ARRAY_TASK_COUNT=4" },
                                   {},
                                   0,
                                   { 4 },
                                   "note: share 4 of 4" },
                       SlurmCase { "InSteps",
                                   { "SLURM_ARRAY_TASK_ID=25", "SLURM_ARRAY_TASK_MIN=5", "SLURM_ARRAY_TASK_MAX=35",
                                     "SLURM_ARRAY_TASK_COUNT=4", "SLURM_ARRAY_TASK_STEP=10" },
                                   {},
                                   0,
                                   { 3 },
                                   "note: share 3 of 4" },
                       SlurmCase { "OneTaskArray",
                                   { "SLURM_ARRAY_TASK_ID=7", "SLURM_ARRAY_TASK_MIN=7", "SLURM_ARRAY_TASK_MAX=7",
                                     "SLURM_ARRAY_TASK_COUNT=1", "SLURM_ARRAY_TASK_STEP=1" },
                                   {},
                                   0,
                                   { 1, 2, 3, 4, 5, 6 },
                                   "" },
                       SlurmCase { "ShardOptionWins",
                                   { "SLURM_ARRAY_TASK_ID=0", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_MAX=3",
                                     "SLURM_ARRAY_TASK_COUNT=4" },
                                   { "--shard", "2/3" },
                                   0,
                                   { 2, 5 },
                                   "note: share 2 of 3: 2 of 6 files" },
                       SlurmCase { "UnevenList",
                                   { "SLURM_ARRAY_TASK_ID=9", "SLURM_ARRAY_TASK_MIN=1", "SLURM_ARRAY_TASK_MAX=9",
                                     "SLURM_ARRAY_TASK_COUNT=3", "SLURM_ARRAY_TASK_STEP=1" },
                                   {},
                                   2,
                                   {},
                                   "cannot tell this array task's share (the array's indices are not evenly spaced" },
                       SlurmCase { "OffTheSteps",
                                   { "SLURM_ARRAY_TASK_ID=3", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_MAX=6",
                                     "SLURM_ARRAY_TASK_COUNT=4", "SLURM_ARRAY_TASK_STEP=2" },
                                   {},
                                   2,
                                   {},
                                   "cannot tell this array task's share" },
                       SlurmCase { "MissingCount",
                                   { "SLURM_ARRAY_TASK_ID=2", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_MAX=3" },
                                   {},
                                   2,
                                   {},
                                   "cannot tell this array task's share (SLURM_ARRAY_TASK_ID is 2 but" }),
    [] (const auto& test) { return std::string (test.param.name); });

// These variables would mean share 2 of 4, which of a one-file list holds nothing; with an input
// and an output named directly, the file is rendered all the same. The parameterised tests are
// registered under Cases/RenderSlurmArray, so a plain test may use the same suite name.
TEST (RenderSlurmArray, ASingleFileRenderIsNotCutIntoShares)
{
    Scratch s;
    makeInputs (s, 1);
    const auto run = render ({ "f1.wav", "out.wav" }, s.dir(), {},
                             Launch { { "SLURM_ARRAY_TASK_ID=1", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_MAX=3",
                                        "SLURM_ARRAY_TASK_COUNT=4" },
                                      {} });
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE ((s / "out.wav").existsAsFile());
}

TEST (RenderFilesFrom, ReadsOnePathALineFromTheWorkingFolder)
{
    Scratch s;
    makeInputs (s, 3);
    (s / "sub").createDirectory();
    (s / "f1.wav").copyFileTo (s / "with space.wav");
    // Relative paths are the working folder's, not the list's (which lies in sub/); a comment, blank lines, a
    // Windows line end and a last line without an end are all taken as an operator would write them.
    (s / "sub/list.txt")
        .replaceWithText ("# voices\n\nf2.wav\r\n   \nwith space.wav\n" + (s / "f3.wav").getFullPathName());

    const auto run = render ({ "--out-dir", "out", "--files-from", "sub/list.txt", "f1.wav" }, s.dir());
    EXPECT_EQ (run.exitCode, 0) << run.err;
    // Four outputs and no more: neither the comment line nor the blank ones were taken for a path,
    // and the carriage return did not end up in a name.
    EXPECT_EQ (filesIn (s / "out"), (std::set<std::string> { "f1.wav", "f2.wav", "with space.wav", "f3.wav" }));
    // The command line's inputs come first, then the list's, in its order.
    const auto lines = juce::StringArray::fromLines (juce::String (run.out).trim());
    ASSERT_EQ (lines.size(), 4) << run.out;
    EXPECT_TRUE (lines[0].startsWith ("f1.wav -> out/f1.wav")) << lines[0];
    EXPECT_TRUE (lines[1].startsWith ("f2.wav -> out/f2.wav")) << lines[1];
    // A path is reported as it was written, here in full, while the output takes just its file
    // name.
    EXPECT_TRUE (lines[3].startsWith ((s / "f3.wav").getFullPathName() + " -> out/f3.wav")) << lines[3];

    (s / "stdin.txt").replaceWithText ("f1.wav\nf3.wav\n");
    // A dash reads the list from standard input, which Launch connects to stdin.txt. No input is
    // named on the command line, so the list alone has to be enough.
    const auto piped = render ({ "--out-dir", "piped", "--files-from", "-" }, s.dir(), {},
                               Launch { {}, s / "stdin.txt" });
    EXPECT_EQ (piped.exitCode, 0) << piped.err;
    EXPECT_EQ (filesIn (s / "piped"), (std::set<std::string> { "f1.wav", "f3.wav" }));
}

namespace
{
// One way of meeting an output that is already there, with what should become of it.
struct RerunCase
{
    const char* name;
    std::vector<std::string> flags;
    int exitCode;
    // Judged by the inode, because a repeated render has the same contents.
    bool replaced;       // done.wav is a new file
    std::string message; // on standard error or output
};

class RenderRerun : public ::testing::TestWithParam<RerunCase>
{};
} // namespace

TEST_P (RenderRerun, AnOutputAlreadyThereIsRefusedPassedOverOrReplaced)
{
    const auto& c = GetParam();
    Scratch s;
    writeAudio (s / "done.wav", voiceChannels (0.5, 48000.0, 1), 48000.0, 16);
    writeAudio (s / "todo.wav", voiceChannels (0.4, 44100.0, 2), 44100.0, 24);
    // Only done.wav is rendered beforehand, so the run under test meets one finished output and
    // one still to do.
    ASSERT_EQ (render ({ "--out-dir", "out", "done.wav" }, s.dir()).exitCode, 0);
    const auto before = identity (s / "out/done.wav");

    const auto run = render (withArgs (c.flags, { "--out-dir", "out", "done.wav", "todo.wav" }), s.dir());

    EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
    // A refusal goes to standard error and a skipped file to standard output, so the message is
    // looked for in both together.
    EXPECT_NE ((run.out + run.err).find (c.message), std::string::npos) << run.out << run.err;
    const auto after = identity (s / "out/done.wav");
    // With --force the output has to be a new file put in the old one's place; writing into the
    // existing file would keep its inode and fail.
    EXPECT_EQ (after.inode != before.inode, c.replaced);
    EXPECT_EQ (after.digest, before.digest) << "a render of the same input came out different";
    // Asked for in each case, the refused one included: status 1 for one file must not keep the
    // rest of the batch from being rendered.
    EXPECT_TRUE (readAudio (s / "out/todo.wav").length() > 0) << "the file still to do was not rendered";
    EXPECT_EQ (filesIn (s / "out"), (std::set<std::string> { "done.wav", "todo.wav" }));
}

// The message for Replaced stops after the colon, where the summary of the render follows; the
// inode check is what tells it from PassedOver.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderRerun,
    ::testing::Values (
        RerunCase { "RefusedByDefault",
                    {},
                    1,
                    false,
                    "zuzov-render: out/done.wav: already exists (use --force to replace it, or --skip-existing" },
        RerunCase {
            "PassedOver", { "--skip-existing" }, 0, false, "done.wav -> out/done.wav: skipped, already rendered" },
        RerunCase { "Replaced", { "--force" }, 0, true, "done.wav -> out/done.wav: " }),
    [] (const auto& test) { return std::string (test.param.name); });

TEST (RenderRerun, AStoppedWorkerSaysSoAndItsRerunFinishesWithoutRedoingAFile)
{
    // A scheduler stops a task with SIGTERM (a cancel, or its time up): what was finished stays, the file under way
    // is not written, the status tells the signal, and the same command with --skip-existing finishes the work.
    Scratch s;
    writeAudio (s / "short.wav", voiceChannels (0.3, 48000.0, 1), 48000.0, 16);
    // Forty seconds in one-sample blocks take a good second, far longer than the signal takes to arrive.
    writeAudio (s / "long.wav", voiceChannels (40.0, 48000.0, 1), 48000.0, 16);
    (s / "out").createDirectory();
    // With one job the files are done in the order given, so short.wav is finished before long.wav
    // begins. The same arguments serve for both runs, as a scheduler would repeat them.
    const std::vector<std::string> args { "-j1",       "--block", "1",         "--skip-existing",
                                          "--out-dir", "out",     "short.wav", "long.wav" };
    // Holds the signal back until the first output is in place and the next render has begun; sent
    // earlier, it could stop the run with nothing finished.
    const auto secondUnderWay = [&] { return (s / "out/short.wav").existsAsFile() && whenRendering (s / "out", 1)(); };

    const auto stopped = render (args, s.dir(), secondUnderWay, Launch { {}, {}, SIGTERM });
    // 128 plus 15, the number of SIGTERM: the status a shell gives for a process ended by that
    // signal.
    EXPECT_EQ (stopped.exitCode, 143) << stopped.err;
    // Hidden files are counted too, so the interrupted render may leave neither a partial long.wav
    // nor a temporary file.
    EXPECT_EQ (filesIn (s / "out"), (std::set<std::string> { "short.wav" }));
    const auto first = identity (s / "out/short.wav");

    const auto rerun = render (args, s.dir());
    EXPECT_EQ (rerun.exitCode, 0) << rerun.err;
    EXPECT_NE (rerun.out.find ("short.wav -> out/short.wav: skipped, already rendered"), std::string::npos)
        << rerun.out;
    // The same inode shows that the rerun left the finished file alone instead of rendering it
    // again.
    EXPECT_EQ (identity (s / "out/short.wav").inode, first.inode);
    EXPECT_EQ (filesIn (s / "out"), (std::set<std::string> { "short.wav", "long.wav" }));
}

TEST (RenderRerun, AnIncompleteOutputIsNotTakenForAFinishedOne)
{
    // What --skip-existing trusts is a file of the input's rate, channels and length; a shorter one (a copy cut
    // short, another take) is an error and is left alone, whatever else is there.
    Scratch s;
    writeAudio (s / "a.wav", voiceChannels (0.5, 48000.0, 1), 48000.0, 16);
    (s / "out").createDirectory();
    // Same name, rate and channel count as the render would have, but 12000 samples instead of
    // 24000, so the length alone gives it away.
    writeAudio (s / "out/a.wav", voiceChannels (0.25, 48000.0, 1), 48000.0, 16);
    const auto before = identity (s / "out/a.wav");

    const auto run = render ({ "--skip-existing", "--out-dir", "out", "a.wav" }, s.dir());
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("zuzov-render: out/a.wav: exists but is not a complete render of a.wav"),
               std::string::npos)
        << run.err;
    // The unchanged inode shows that the doubtful file was not replaced; that is left to the
    // operator, who may still want it.
    EXPECT_EQ (identity (s / "out/a.wav").inode, before.inode);
}

TEST (RenderMergeReports, SharesInOneFolderJoinIntoTheWholeBatchsTable)
{
    Scratch s;
    const auto inputs = makeInputs (s, 5);
    (s / "bad.wav").replaceWithText ("not audio\n");
    auto list = inputs;
    // The list is now f1, f2, bad, f3, f4, f5: six rows, with the failure third.
    list.insert (list.begin() + 2, "bad.wav"); // a failed file keeps its row and its place
    // Status 1 comes from bad.wav; the table is written nevertheless. The outputs are deleted
    // afterwards, or the shares below would be refused for files that already exist.
    ASSERT_EQ (render (withArgs ({ "--out-dir", "out", "--report", "whole-report" }, list), s.dir()).exitCode, 1);
    (s / "out").deleteRecursively();

    // The exit codes are not checked here, because share 3 of 3 holds bad.wav (places 3 and 6) and
    // so ends with an error.
    for (const char* shard : { "1/3", "2/3", "3/3" })
        render (withArgs ({ "--shard", shard, "--out-dir", "out", "--report", "rep" }, list), s.dir());
    // The table names carry the share, so three workers can report into one folder without
    // overwriting each other. bad.wav has no plot, as it was never rendered.
    EXPECT_EQ (filesIn (s / "rep"),
               (std::set<std::string> { "report-1-of-3.csv", "report-2-of-3.csv", "report-3-of-3.csv", "f1.png",
                                        "f2.png", "f3.png", "f4.png", "f5.png" }));

    const auto merged = render ({ "--merge-reports", "rep" }, s.dir());
    ASSERT_EQ (merged.exitCode, 0) << merged.err;
    // The whole batch's table, with each plot named from the working folder.
    auto expected = tableLines (s / "whole-report/report.csv").joinIntoString ("\n") + "\n";
    // The whole table names a plot relative to its own folder, the merged one from the working
    // folder. The commas on both sides restrict the replacement to the plot's column.
    for (int i = 1; i <= 5; ++i)
        expected = expected.replace ("," + juce::String ("f") + juce::String (i) + ".png,",
                                     ",rep/f" + juce::String (i) + ".png,");
    // The merged table is compared as one text, so the header may appear once only and the rows
    // have to be back in the order of the list, not share after share.
    EXPECT_EQ (merged.out, expected.toStdString());

    // A rerun of a share with --skip-existing renders nothing and keeps its rows, marked as passed over.
    const auto rerun = render (
        withArgs ({ "--skip-existing", "--shard", "1/3", "--out-dir", "out", "--report", "rep" }, list), s.dir());
    // Status 0 this time, since share 1 of 3 holds f1 and f3 and not the broken file.
    EXPECT_EQ (rerun.exitCode, 0) << rerun.err;
    const auto again = render ({ "--merge-reports", "rep" }, s.dir());
    ASSERT_EQ (again.exitCode, 0) << again.err;
    const auto before = juce::StringArray::fromLines (juce::String (merged.out).trim());
    const auto after = juce::StringArray::fromLines (juce::String (again.out).trim());
    ASSERT_EQ (after.size(), before.size());
    // Row 0 is the header. Share 1 of 3 has rows 1 and 4, those with row % 3 == 1, and there only
    // the status may change from ok to skipped; the other rows have to be untouched, bad.wav's
    // included.
    for (int row = 1; row < before.size(); ++row)
        EXPECT_EQ (after[row], row % 3 == 1 ? before[row].replace (",ok,", ",skipped,") : before[row]) << row;
}

TEST (RenderMergeReports, SharesInFoldersOfTheirOwnAndWhatIsRefused)
{
    Scratch s;
    const auto inputs = makeInputs (s, 4);
    for (const char* shard : { "1/2", "2/2" })
    {
        // The share's first character gives the folder: rep1 for 1/2, rep2 for 2/2.
        const auto folder = std::string ("rep") + shard[0];
        ASSERT_EQ (
            render (withArgs ({ "--shard", shard, "--out-dir", "out", "--report", folder }, inputs), s.dir()).exitCode,
            0);
    }
    // One folder is given with a slash at its end, which must not show up as a double slash in the
    // plot paths checked below.
    const auto merged = render ({ "--merge-reports", "rep1", "rep2/" }, s.dir());
    ASSERT_EQ (merged.exitCode, 0) << merged.err;
    const auto rows = juce::StringArray::fromLines (juce::String (merged.out).trim());
    // The header and four files.
    ASSERT_EQ (rows.size(), 5);
    for (int i = 1; i <= 4; ++i)
    {
        EXPECT_TRUE (rows[i].startsWith ("f" + juce::String (i) + ".wav,")) << rows[i];
        // With two shares the odd files are in rep1 and the even ones in rep2: 2 - i % 2 is 1 for
        // f1 and f3, and 2 for f2 and f4.
        EXPECT_TRUE (rows[i].contains (",rep" + juce::String (2 - i % 2) + "/f" + juce::String (i) + ".png,"))
            << rows[i];
    }

    // A set of folders that cannot be joined. damage runs just before the merge and is not undone,
    // so later cases see the files as earlier ones left them.
    struct Refusal
    {
        std::function<void()> damage;
        std::vector<std::string> folders;
        std::string message;
    };
    // Read while the table is still whole, since the damaged versions below are made from its
    // lines.
    const auto lines = tableLines (s / "rep1/report-1-of-2.csv");
    // The cases that need the tables intact come first, and the two that rewrite share 1 come
    // last. Cutting that table to one row leaves 1 + 2 = 3 rows, and of three files share 1 of 2
    // would hold two and share 2 one. The rows therefore no longer add up to a batch, and the
    // message names share 2's table, whose two rows are one too many.
    const std::vector<Refusal> refusals {
        { [] {}, { "rep1" }, "share 2 of 2 (report-2-of-2.csv) is in none of the folders: has that task run?" },
        { [] {}, { "rep1", "nowhere" }, "nowhere: no such folder" },
        { [] {}, { "rep1", "out" }, "out: holds no report table" },
        { [] {}, { "rep1", "rep1", "rep2" }, "rep1/report-1-of-2.csv: share 1 of 2 is also in rep1/report-1-of-2.csv" },
        { [&] { (s / "rep1/report-1-of-2.csv").replaceWithText (lines[0] + "\n" + lines[1] + "\n"); },
          { "rep1", "rep2" },
          "rep2/report-2-of-2.csv: 2 rows, which is not its share" },
        { [&] { (s / "rep1/report-1-of-2.csv").replaceWithText ("input,output\nf1.wav,out/f1.wav\n"); },
          { "rep1", "rep2" },
          "rep1/report-1-of-2.csv: not a report table of this version" },
    };
    for (const auto& r : refusals)
    {
        r.damage();
        const auto run = render (withArgs ({ "--merge-reports" }, r.folders), s.dir());
        EXPECT_EQ (run.exitCode, 1) << r.message;
        // Standard output must stay empty, because it is where the merged table goes: part of one,
        // sent to a file, could be taken for the whole batch.
        EXPECT_EQ (run.out, "") << r.message;
        EXPECT_NE (run.err.find ("zuzov-render: " + r.message), std::string::npos) << run.err;
    }
}
