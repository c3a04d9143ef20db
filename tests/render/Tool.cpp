/*
 * Runs a command as a child process and returns its exit code and captured output; the renderer
 * and demo-voice helpers are thin wrappers around that one function. Arguments, environment and
 * redirections are prepared in the parent, the child is spawned and reaped, and only then are its
 * output files read back and deleted. A caller can pass a condition that is polled while the child
 * runs and decides when to signal it, such as one counting partial files in a folder. Scratch
 * supplies a folder unique to the process for such runs.
 */
#include "Tool.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace rendertest
{

namespace
{
std::string slurp (const juce::File& f)
{
    return f.loadFileAsString().toStdString();
}
} // namespace

Run runTool (const std::string& program, const std::vector<std::string>& args, const juce::File& cwd,
             const Ready& interruptWhen, const Launch& launch)
{
    const auto outFile = juce::File::createTempFile (".out");
    const auto errFile = juce::File::createTempFile (".err");

    std::vector<std::string> all { program };
    all.insert (all.end(), args.begin(), args.end());
    // These pointers refer to the strings in `all`, so that vector must stay alive and unchanged
    // until the spawn.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addchdir_np (&actions, cwd.getFullPathName().toRawUTF8());
    // The null device gives immediate end of file, so a program that reads standard input does not
    // wait on the terminal.
    const auto input = launch.input == juce::File() ? juce::String ("/dev/null") : launch.input.getFullPathName();
    posix_spawn_file_actions_addopen (&actions, 0, input.toRawUTF8(), O_RDONLY, 0);

    std::vector<std::string> environment;
    // Matches at position 0 only: SLURM_JOB_ID=7 is dropped, MY_SLURM_X=1 is kept.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string (*e).rfind ("SLURM_", 0) != 0)
            environment.emplace_back (*e);
    environment.insert (environment.end(), launch.env.begin(), launch.env.end());
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                      0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                      0644);

    Run run;
    pid_t pid = 0;
    if (posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        int status = 0;
        if (interruptWhen)
        {
            // Polls until the program is where the test wants it, or has ended on its own (then there is nothing to
            // interrupt, and the test sees how it ended).
            bool ended = false;
            while (! interruptWhen())
            {
                if (waitpid (pid, &status, WNOHANG) == pid)
                {
                    ended = true;
                    break;
                }
                juce::Thread::sleep (1);
            }
            // Once waitpid has reaped the child, its pid may belong to another process, so it is
            // neither signalled nor waited for again.
            if (! ended)
                kill (pid, launch.signal);
            if (! ended)
                waitpid (pid, &status, 0);
        }
        else
        {
            waitpid (pid, &status, 0);
        }
        // Follows the shell's convention: exit(3) gives 3, death by SIGINT gives 128 + 2 = 130. If
        // the spawn fails, exitCode stays -1.
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
    posix_spawn_file_actions_destroy (&actions);

    run.out = slurp (outFile);
    run.err = slurp (errFile);
    outFile.deleteFile();
    errFile.deleteFile();
    return run;
}

Run render (const std::vector<std::string>& args, const juce::File& cwd, const Ready& interruptWhen,
            const Launch& launch)
{
    return runTool (ZUZOV_RENDER_BIN, args, cwd, interruptWhen, launch);
}

Ready whenRendering (const juce::File& folder, int count)
{
    return [folder, count]
    {
        // Looks in the folder itself, not in subfolders. A count of 0 holds at once.
        return folder.findChildFiles (juce::File::findFiles, false, "*.part", juce::File::FollowSymlinks::no).size()
               >= count;
    };
}

Run demoVoice (const std::vector<std::string>& args, const juce::File& cwd)
{
    return runTool (ZUZOV_DEMO_VOICE_BIN, args, cwd);
}

namespace
{
/** A new folder of this process's own. A name merely free when looked at is not enough: ctest -j runs the tests in
    several processes at once, and two of them picking the same free name shared (and removed) one folder. */
juce::File ownTemporaryFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("zuzov-render-test.XXXXXX")
                       .getFullPathName()
                       .toStdString();
    // mkdtemp creates the folder and writes its final name over the X's in place, so the pattern
    // must be a writable string.
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (pattern);
}
} // namespace

Scratch::Scratch() : folder (ownTemporaryFolder()) {}

Scratch::~Scratch()
{
    folder.deleteRecursively();
}

} // namespace rendertest
