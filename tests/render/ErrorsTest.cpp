// Every way a render can be refused or fail: the one-line message naming the file, the exit status (2 for an
// unusable command line, 1 for a file that could not be rendered), and what must hold afterwards: inputs untouched,
// existing files untouched, no partial or temporary file left, and a batch that carried on past the bad file.

#include <gtest/gtest.h>

#include "AudioFiles.h"
#include "Tool.h"

using namespace rendertest;

namespace
{
// One command line and what it must lead to. The arguments are run inside a scratch folder filled
// by makeFixtures(), so every path in them is relative to that folder.
struct ErrorCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> messages; // each must appear on standard error after "zuzov-render: "
    // Checked by reading them back as audio, so a file that merely exists is not enough.
    std::vector<std::string> created;  // files that must exist afterwards
    // May name a folder too, as "nowhere" does.
    std::vector<std::string> absent;   // files that must not
};

// Compared with existing.wav after every case, not just the one that aims its output there.
const std::string keepMe = "an existing file that must survive";

/** in.wav and in2.wav (short stereo voices), fake.wav (text), three.wav (three channels), existing.wav (a file
    that is not ours), link.wav (a link to in.wav) and sub/in.wav. */
void makeFixtures (const Scratch& s)
{
    writeAudio (s / "in.wav", voiceChannels (0.5, 48000.0, 2), 48000.0, 16);
    // Mono and 24-bit, unlike in.wav, so the batch that carries on past fake.wav renders two
    // different formats in one run.
    writeAudio (s / "in2.wav", voiceChannels (0.5, 48000.0, 1), 48000.0, 24);
    // A valid file with one channel more than the renderer takes, so the refusal comes from the
    // channel count and not from a failed read.
    writeAudio (s / "three.wav", voiceChannels (0.5, 48000.0, 3), 48000.0, 16);
    (s / "fake.wav").replaceWithText ("this is not audio\n");
    (s / "existing.wav").replaceWithText (keepMe);
    (s / "in.wav").createSymbolicLink (s / "link.wav", true);
    (s / "sub").createDirectory();
    (s / "in.wav").copyFileTo (s.dir().getChildFile ("sub/in.wav"));
}

// Searches subfolders as well, because a batch writes into its --out-dir folder. The names are
// returned, rather than a count, so that a failed check can print them.
juce::StringArray leftovers (const juce::File& dir)
{
    juce::StringArray found;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, true, "*.part"))
        found.add (f.getFileName());
    return found;
}

class RenderErrors : public ::testing::TestWithParam<ErrorCase>
{};
} // namespace

// Each case gets its own scratch folder and fixtures, so no case can see another's output and they
// may run in any order. After the setup the checks are EXPECTs, not ASSERTs: a wrong exit status
// still lets the message and file checks report.
TEST_P (RenderErrors, ReportsTheFileAndTheReasonAndLeavesEverythingElseAlone)
{
    const auto& c = GetParam();
    Scratch s;
    makeFixtures (s);
    // The raw bytes are kept, not the decoded audio, so a rewritten header counts as a change too.
    // link.wav leads to this same file, so a write through the link would also show here.
    juce::MemoryBlock inputBefore;
    (s / "in.wav").loadFileAsData (inputBefore);

    const auto run = render (c.args, s.dir());

    EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
    // The prefix is joined to the message before the search, so the message must follow it
    // directly. Its end is open: "nowhere/out.wav: its folder" matches whatever the rest of the
    // line says. The order of several messages is not checked.
    for (const auto& m : c.messages)
        EXPECT_NE (run.err.find ("zuzov-render: " + m), std::string::npos) << "missing: " << m << "\nstderr:\n"
                                                                           << run.err;
    // Holds every non-empty line to the prefix, so a message that spills onto a second line, or
    // stray output from elsewhere, fails the case.
    for (const auto& line : juce::StringArray::fromLines (run.err.c_str()))
        EXPECT_TRUE (line.isEmpty() || line.startsWith ("zuzov-render: ")) << line;

    // readAudio() gives no channels, and so length 0, for a file it cannot read; a missing, broken
    // or empty output all fail here.
    for (const auto& f : c.created)
        EXPECT_TRUE (readAudio (s.dir().getChildFile (f)).length() > 0) << f << " should have been rendered";
    // exists() is true for folders as well, which lets OutputFolderMissing check that the renderer
    // did not create "nowhere" itself.
    for (const auto& f : c.absent)
        EXPECT_FALSE (s.dir().getChildFile (f).exists()) << f << " should not exist";

    juce::MemoryBlock inputAfter;
    (s / "in.wav").loadFileAsData (inputAfter);
    // This is the real check for the three SamePath cases, whose output is in.wav under another
    // spelling: by name, through the link with --force, and through --out-dir.
    EXPECT_TRUE (inputAfter == inputBefore) << "the input was changed";
    EXPECT_EQ ((s / "existing.wav").loadFileAsString().toStdString(), keepMe);
    EXPECT_TRUE (leftovers (s.dir()).isEmpty()) << leftovers (s.dir()).joinIntoString (" ");
}

// The columns are name, arguments, exit status, messages, created and absent. Where the output
// would land on a fixture, as with in.wav or existing.wav, the absent list is empty because the
// file has to stay; the content checks in the test cover it. The two batch cases mix success and
// failure: in BatchCarriesOnPastABadFile one of three inputs is bad, so the status is 1, the
// summary says "1 of 3 files failed", and both good outputs must exist. The last argument turns
// the name column into the test's name.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderErrors,
    ::testing::Values (
        ErrorCase {
            "MissingInput", { "missing.wav", "out.wav" }, 1, { "missing.wav: no such file" }, {}, { "out.wav" } },
        ErrorCase { "InputIsAFolder", { "sub", "out.wav" }, 1, { "sub: is a folder" }, {}, { "out.wav" } },
        ErrorCase {
            "NotAudio", { "fake.wav", "out.wav" }, 1, { "fake.wav: not a readable audio file" }, {}, { "out.wav" } },
        ErrorCase { "SamePath", { "in.wav", "in.wav" }, 1, { "in.wav: the output would be the input itself" }, {}, {} },
        ErrorCase { "SamePathThroughALinkEvenWithForce",
                    { "--force", "in.wav", "link.wav" },
                    1,
                    { "in.wav: the output would be the input itself" },
                    {},
                    {} },
        ErrorCase { "SamePathThroughOutDir",
                    { "--out-dir", ".", "in.wav" },
                    1,
                    { "in.wav: the output would be the input itself" },
                    {},
                    {} },
        ErrorCase { "ExistingOutputWithoutForce",
                    { "in.wav", "existing.wav" },
                    1,
                    { "existing.wav: already exists (use --force to replace it)" },
                    {},
                    {} },
        ErrorCase { "UnknownOutputExtension",
                    { "in.wav", "out.mp3" },
                    1,
                    { "out.mp3: cannot write '.mp3' files" },
                    {},
                    { "out.mp3" } },
        ErrorCase { "OutputFolderMissing",
                    { "in.wav", "nowhere/out.wav" },
                    1,
                    { "nowhere/out.wav: its folder" },
                    {},
                    { "nowhere" } },
        ErrorCase { "MoreThanTwoChannels",
                    { "three.wav", "out.wav" },
                    1,
                    { "three.wav: has 3 channels; only mono and stereo" },
                    {},
                    { "out.wav" } },
        ErrorCase { "BadNumber",
                    { "--freq", "abc", "in.wav", "out.wav" },
                    2,
                    { "--freq needs a number, not 'abc'" },
                    {},
                    { "out.wav" } },
        ErrorCase { "BadBlockSize",
                    { "--block=0", "in.wav", "out.wav" },
                    2,
                    { "--block needs a whole number" },
                    {},
                    { "out.wav" } },
        ErrorCase { "UnknownChoice",
                    { "--mode", "loud", "in.wav", "out.wav" },
                    2,
                    { "--mode: expected wide, split or bell, not 'loud'" },
                    {},
                    { "out.wav" } },
        ErrorCase { "UnknownListen",
                    { "--listen=cut", "in.wav", "out.wav" },
                    2,
                    { "--listen: expected band or removed, not 'cut'" },
                    {},
                    { "out.wav" } },
        ErrorCase { "UnknownPreset",
                    { "--preset", "loud", "in.wav", "out.wav" },
                    2,
                    { "--preset: expected one of " },
                    {},
                    { "out.wav" } },
        ErrorCase { "NoJobs",
                    { "-j0", "in.wav", "out.wav" },
                    2,
                    { "-j needs a whole number of files from 1 to 256, not '0'" },
                    {},
                    { "out.wav" } },
        ErrorCase { "ValueForAToggle",
                    { "--bypass=1", "in.wav", "out.wav" },
                    2,
                    { "--bypass takes no value" },
                    {},
                    { "out.wav" } },
        ErrorCase { "MissingValue", { "in.wav", "out.wav", "--thr" }, 2, { "--thr needs a value" }, {}, { "out.wav" } },
        ErrorCase {
            "UnknownOption", { "--loud", "in.wav", "out.wav" }, 2, { "unknown option '--loud'" }, {}, { "out.wav" } },
        // A file render has no key signal: the key's setting is no option.
        ErrorCase { "KeyIsNoOption",
                    { "--key", "sidechain", "in.wav", "out.wav" },
                    2,
                    { "unknown option '--key'" },
                    {},
                    { "out.wav" } },
        ErrorCase { "MissingOutput", { "in.wav" }, 2, { "missing OUTPUT" }, {}, {} },
        ErrorCase { "TwoInputsWithoutOutDir",
                    { "in.wav", "in2.wav", "out.wav" },
                    2,
                    { "more than one INPUT needs --out-dir" },
                    {},
                    { "out.wav" } },
        ErrorCase { "BatchCarriesOnPastABadFile",
                    { "--out-dir", "rendered", "in.wav", "fake.wav", "in2.wav" },
                    1,
                    { "fake.wav: not a readable audio file", "1 of 3 files failed" },
                    { "rendered/in.wav", "rendered/in2.wav" },
                    { "rendered/fake.wav" } },
        ErrorCase { "BatchRefusesASecondInputForTheSameOutput",
                    { "--out-dir", "rendered", "in.wav", "sub/in.wav" },
                    1,
                    { "sub/in.wav: its output rendered/in.wav is already the output of in.wav in this batch" },
                    { "rendered/in.wav" },
                    {} }),
    [] (const auto& test) { return std::string (test.param.name); });

// Stands apart from the table because it needs a signal sent in mid-render, which whenRendering()
// supplies as the third argument of render().
TEST (RenderInterrupt, CtrlCLeavesNeitherAnOutputNorATemporaryFile)
{
    Scratch s;
    // 120 s at 48000 Hz is 5,760,000 samples, and so as many blocks at --block 1. A shorter file
    // or a larger block could let the render finish before the interrupt arrives, and the test
    // would then fail on the exit status.
    writeAudio (s / "long.wav", voiceChannels (120.0, 48000.0, 1), 48000.0, 16);

    // The interrupt is sent once the render is known to be running; two minutes in one-sample blocks take seconds.
    const auto run = render ({ "--block", "1", "long.wav", "out.wav" }, s.dir(), whenRendering (s.dir(), 1));

    // 130 is the shell convention for a program ended by Ctrl-C: 128 plus 2, the number of SIGINT.
    // It keeps an interrupt apart from the 1 and 2 of the table above.
    EXPECT_EQ (run.exitCode, 130) << run.out << run.err;
    EXPECT_NE (run.err.find ("zuzov-render: long.wav: interrupted; this file was not written"), std::string::npos)
        << run.err;
    EXPECT_FALSE ((s / "out.wav").exists());
    // Looked for separately from out.wav, since an interrupted render could leave its unfinished
    // data under a .part name while the output itself is absent.
    EXPECT_TRUE (leftovers (s.dir()).isEmpty()) << leftovers (s.dir()).joinIntoString (" ");
}
