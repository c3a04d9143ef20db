#include "HelperProcess.h"

#include "Protocol.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ry
{

namespace
{
constexpr const char* helperName = "ry-webview-helper";

/** The host's environment with GDK forced to X11 (a Wayland GDK_BACKEND would defeat the helper's own choice)
    and without a DPI scale of the host's (the helper sets its own). */
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> env;

    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    {
        const juce::String entry (*e);
        if (! entry.startsWith ("GDK_BACKEND=") && ! entry.startsWith ("GDK_DPI_SCALE="))
            env.emplace_back (*e);
    }

    env.emplace_back ("GDK_BACKEND=x11");
    return env;
}

// The result points into `strings`, which must outlive it and stay unchanged until the spawn; the
// closing null is how exec finds the end.
std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back (s.data());
    out.push_back (nullptr);
    return out;
}

struct SpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    explicit SpawnSetup (int socketFd)
    {
        posix_spawn_file_actions_init (&actions);
        // The child performs these actions in the order added. The socket is copied first, since
        // opening 0 to 2 could overwrite it if it had one of those numbers, and closing from 4 up
        // comes last, as it may close the source descriptor.
        posix_spawn_file_actions_adddup2 (&actions, socketFd, wire::helperSocketFd);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        // The helper's and WebKit's warnings are no business of the host's user.
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        posix_spawn_file_actions_addclosefrom_np (&actions, wire::helperSocketFd + 1);
#endif

        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_init (&attributes);
        // Blocked and ignored signals survive exec: without this reset, a SIGTERM blocked in the
        // spawning thread would stay blocked in the helper.
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    ~SpawnSetup()
    {
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }
};
} // namespace

HelperProcess::~HelperProcess()
{
    stop();
}

juce::File HelperProcess::locate()
{
    // The framework names the binary by what the loader recorded: a plug-in's .so by the full path the host opened
    // it by, but an app by the name it was started by, taken in the working folder. Started by its bare name from
    // PATH (as the desktop entry and the /usr/bin link of an installed app start it), that names no file; the
    // kernel's link to the running program then names the app itself, behind any symbolic link.
    auto binary = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    if (! binary.existsAsFile())
        binary = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    return binary.getSiblingFile (helperName);
}

bool HelperProcess::start (const juce::File& executable, const juce::StringArray& arguments, int socketFd)
{
    jassert (pid < 0);

    // dup2 onto the same number would keep the close-on-exec flag: move the descriptor out of the way first.
    int fd = socketFd;
    if (fd == wire::helperSocketFd)
        fd = fcntl (socketFd, F_DUPFD_CLOEXEC, wire::helperSocketFd + 1);

    std::vector<std::string> args { executable.getFullPathName().toStdString() };
    for (auto& a : arguments)
        args.push_back (a.toStdString());

    auto env = childEnvironment();
    auto argv = pointersTo (args);
    auto envp = pointersTo (env);

    SpawnSetup setup (fd);
    pid_t child = -1;
    const auto result = posix_spawn (&child, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());

    // Only the duplicate made above is closed, whether or not the spawn worked; `socketFd` stays
    // the caller's to close.
    if (fd != socketFd)
        close (fd);

    if (result != 0)
        return false;

    pid = child;
    return true;
}

bool HelperProcess::hasExited()
{
    if (pid < 0)
        return true;

    int status = 0;
    const auto r = waitpid (pid, &status, WNOHANG);

    // ECHILD: the host ignores SIGCHLD, so the kernel reaped it already.
    if (r == pid || (r < 0 && errno == ECHILD))
    {
        pid = -1;
        return true;
    }

    return false;
}

void HelperProcess::killNow()
{
    // The check also guards the pid: kill with -1 would signal every process the user may signal.
    if (! hasExited())
        kill (pid, SIGKILL);
}

bool HelperProcess::waitUntil (juce::uint32 deadlineMs)
{
    while (! hasExited())
    {
        if (juce::Time::getMillisecondCounter() >= deadlineMs)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}

void HelperProcess::stop (int graceMs, int killMs)
{
    if (pid < 0)
        return;

    const auto start = juce::Time::getMillisecondCounter();

    // Both limits count from `start`: by default SIGTERM goes out at about 700 ms and SIGKILL at
    // about 1200, 500 ms later.
    if (waitUntil (start + (juce::uint32) graceMs))
        return;

    kill (pid, SIGTERM);

    if (waitUntil (start + (juce::uint32) killMs))
        return;

    kill (pid, SIGKILL);
    int status = 0;
    // Retried only when a signal interrupts the wait; any other error, such as ECHILD for an
    // already reaped child, ends it.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    pid = -1;
}

} // namespace ry
