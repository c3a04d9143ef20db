/*
 * Decides whether the page is composited with OpenGL or in software. Environment settings win;
 * otherwise the decision rests on the vendor and name that OpenGL reports. Because asking loads a
 * driver, Probe forks a child that runs findRenderer and writes the two strings to a pipe, and the
 * parent collects them later under a deadline. Every failure along that path ends as an empty
 * Renderer, which choose turns into software. Probe::start has to come before Probe::result, which
 * uses up the answer.
 */
#include "Gpu.h"

#include "../Protocol.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace ryhelper::gpu
{

namespace
{
// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can have.
std::string lower (std::string_view text)
{
    std::string out (text);
    std::transform (out.begin(), out.end(), out.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return out;
}

/** -1 says off, 1 says on, 0 says nothing. */
int sayOf (const char* value)
{
    if (value == nullptr)
        return 0;
    const auto v = lower (value);
    if (v == "on" || v == "1" || v == "yes" || v == "true")
        return 1;
    if (v == "off" || v == "0" || v == "no" || v == "false")
        return -1;
    return 0;
}

// An empty value counts as unset, just like "0".
bool set (const char* value)
{
    return value != nullptr && *value != 0 && std::strcmp (value, "0") != 0;
}

// The monotonic clock keeps a deadline right even if the system time is changed while waiting.
double nowMs()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}
} // namespace

Environment Environment::ofProcess()
{
    return { std::getenv ("RY_WEBVIEW_GPU"), std::getenv ("WEBKIT_DISABLE_COMPOSITING_MODE"),
             std::getenv ("WEBKIT_FORCE_COMPOSITING_MODE") };
}

std::optional<Choice> forced (const Environment& env)
{
    // A value that sayOf does not know, such as "auto", gives 0 and falls through to WebKit's
    // switches rather than straight to the renderer.
    if (const auto say = sayOf (env.gpu); say != 0)
        return Choice { say > 0 ? Compositing::accelerated : Compositing::software,
                        std::string ("RY_WEBVIEW_GPU=") + env.gpu };
    if (set (env.disableCompositing))
        return Choice { Compositing::software, "WEBKIT_DISABLE_COMPOSITING_MODE is set" };
    if (set (env.forceCompositing))
        return Choice { Compositing::accelerated, "WEBKIT_FORCE_COMPOSITING_MODE is set" };
    return std::nullopt;
}

std::string Renderer::toText() const
{
    return vendor + "\n" + name;
}

Renderer Renderer::fromText (std::string_view text)
{
    const auto end = text.find ('\n');
    // Without a line break the answer is empty or cut short, so it counts as no renderer at all.
    if (end == std::string_view::npos)
        return {};
    return { std::string (text.substr (0, end)), std::string (text.substr (end + 1)) };
}

bool isSoftwareRenderer (std::string_view renderer)
{
    const auto name = lower (renderer);
    if (name.find_first_not_of (" \t\r\n") == std::string::npos)
        return true;

    for (const char* software : { "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "lavapipe" })
        if (name.find (software) != std::string::npos)
            return true;
    return false;
}

bool isNvidiaProprietary (const Renderer& renderer)
{
    const auto vendor = lower (renderer.vendor);
    const auto name = lower (renderer.name);

    // Mesa's drivers of NVIDIA hardware name themselves: "NV136" (nouveau), "zink Vulkan 1.3(NVIDIA ... (NVK TU106))".
    const bool nouveauChip = name.size() >= 3 && name.compare (0, 2, "nv") == 0
                             && name.find_first_not_of ("0123456789abcdef", 2) == std::string::npos;
    // Mesa's drivers are ruled out before the vendor is tested for "nvidia". For "nv136" the rest,
    // "136", is all hexadecimal digits, so it is a nouveau chip; "nvidia geforce" fails that test
    // at its "i".
    if (nouveauChip || name.find ("zink") != std::string::npos || name.find ("nouveau") != std::string::npos
        || name.find ("nvk") != std::string::npos || vendor.find ("nouveau") != std::string::npos)
        return false;

    // The proprietary driver signs as "NVIDIA Corporation", and follows the board's name with its bus:
    // "NVIDIA GeForce RTX 3060/PCIe/SSE2", "Quadro P2000/PCIe/SSE2", "NVIDIA Tegra X1 (nvgpu)/integrated".
    if (vendor.find ("nvidia") != std::string::npos)
        return true;
    // Reached when the vendor does not give the driver away: "quadro p2000/pcie/sse2" still
    // matches by its bus. The patterns are lower case because the name has been lowered.
    for (const char* bus : { "/pcie", "/pci/", "/agp/", "/integrated" })
        if (name.find (bus) != std::string::npos)
            return true;
    return false;
}

Choice choose (const Renderer& renderer, const Environment& env)
{
    // The environment comes first so that a user can still force OpenGL on a driver that the tests
    // below would turn down.
    if (auto f = forced (env))
        return *f;
    // isSoftwareRenderer would also accept an empty name; testing it here gives the report a more
    // exact reason.
    if (renderer.name.empty())
        return { Compositing::software, "no OpenGL renderer" };
    if (isSoftwareRenderer (renderer.name))
        return { Compositing::software, "OpenGL is drawn on the CPU" };
    if (isNvidiaProprietary (renderer))
        return { Compositing::software,
                 "NVIDIA's proprietary driver can leave pages drawn with OpenGL blank (RY_WEBVIEW_GPU=on forces it)" };
    return { Compositing::accelerated, "hardware OpenGL renderer" };
}

std::string report (const Renderer& renderer, const Choice& choice)
{
    return "renderer=" + renderer.name + "\nvendor=" + renderer.vendor + "\ncompositing=" + nameOf (choice.compositing)
           + "\nreason=" + choice.reason + "\n";
}

const char* nameOf (Compositing c)
{
    return c == Compositing::accelerated ? "accelerated" : "software";
}

bool mayHaveHardware()
{
    // Only the existence of the device node is tested, not whether this user may open it.
    if (access ("/dev/nvidia0", F_OK) == 0)
        return true;

    auto* dir = opendir ("/dev/dri");
    if (dir == nullptr)
        return false;

    bool found = false;
    // Seven characters are compared, so "renderD128" matches while "card0" does not.
    while (auto* entry = readdir (dir))
        found = found || std::strncmp (entry->d_name, "renderD", 7) == 0;
    closedir (dir);
    return found;
}

Renderer findRenderer()
{
    // EGL's types and enumerants, spelled out so that no EGL or GL headers or link are needed.
    using Display_ = void*;
    using Config = void*;
    using Context = void*;
    using Int = std::int32_t;
    constexpr Int none = 0x3038, renderableType = 0x3040, es2Bit = 0x0004, contextVersion = 0x3098;
    constexpr unsigned esApi = 0x30A0 + 2, glVendor = 0x1F00, glRenderer = 0x1F01;

    // Loading the library at run time lets the helper start on machines without EGL, where the
    // answer is simply empty.
    auto* egl = dlopen ("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (egl == nullptr)
        return {};

    const auto fn = [egl] (const char* name) { return dlsym (egl, name); };
    auto getDisplay = reinterpret_cast<Display_ (*) (void*)> (fn ("eglGetDisplay"));
    auto initialise = reinterpret_cast<unsigned (*) (Display_, Int*, Int*)> (fn ("eglInitialize"));
    auto bindApi = reinterpret_cast<unsigned (*) (unsigned)> (fn ("eglBindAPI"));
    auto chooseConfig = reinterpret_cast<unsigned (*) (Display_, const Int*, Config*, Int, Int*)> (
        fn ("eglChooseConfig"));
    auto createContext = reinterpret_cast<Context (*) (Display_, Config, Context, const Int*)> (
        fn ("eglCreateContext"));
    auto makeCurrent = reinterpret_cast<unsigned (*) (Display_, void*, void*, Context)> (fn ("eglMakeCurrent"));
    auto procAddress = reinterpret_cast<void* (*) (const char*)> (fn ("eglGetProcAddress"));
    auto terminate = reinterpret_cast<unsigned (*) (Display_)> (fn ("eglTerminate"));

    Renderer found;
    auto* x = XOpenDisplay (nullptr);
    // All entry points are checked here once, as the calls below use most of them without looking
    // again.
    if (x != nullptr && getDisplay && initialise && bindApi && chooseConfig && createContext && makeCurrent
        && procAddress && terminate)
    {
        auto* display = getDisplay (x);
        Int major = 0, minor = 0;
        if (display != nullptr && initialise (display, &major, &minor))
        {
            // EGL attribute lists are pairs of key and value closed by none; the second list asks
            // for an OpenGL ES 2 context.
            const Int wanted[] { renderableType, es2Bit, none };
            const Int version[] { contextVersion, 2, none };
            Config config = nullptr;
            Int count = 0;
            bindApi (esApi);
            chooseConfig (display, wanted, &config, 1, &count);
            auto* context = createContext (display, count > 0 ? config : nullptr, nullptr, version);
            auto getString = reinterpret_cast<const char* (*) (unsigned)> (procAddress ("glGetString"));
            // The context is made current without any surface, since only its strings are wanted.
            // A driver that refuses this leaves the result empty.
            if (context != nullptr && makeCurrent (display, nullptr, nullptr, context) && getString != nullptr)
            {
                const char* vendor = getString (glVendor);
                const char* name = getString (glRenderer);
                // The strings belong to the driver, so they are copied before terminate; a null
                // one becomes empty.
                found = { vendor != nullptr ? vendor : "", name != nullptr ? name : "" };
            }
            terminate (display);
        }
    }
    // The EGL display was built on this X connection, so the connection is closed only after
    // terminate.
    if (x != nullptr)
        XCloseDisplay (x);
    return found;
}

// Cleans up when result was never called, for instance because GTK failed to start. After result
// both members are -1 and nothing is left to do.
Probe::~Probe()
{
    if (readEnd >= 0)
        close (readEnd);
    if (child > 0)
    {
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
    }
}

void Probe::start()
{
    int ends[2];
    // O_CLOEXEC keeps the pipe out of programs that this process starts later. If the pipe or the
    // fork fails, readEnd stays -1 and result answers at once with an empty Renderer.
    if (pipe2 (ends, O_CLOEXEC) != 0)
        return;

    child = fork();
    if (child == 0)
    {
        // The child must not hold the component's socket open, nor outlive us.
        close (ry::wire::helperSocketFd);
        close (ends[0]);
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        const auto text = findRenderer().toText();
        const auto written = write (ends[1], text.data(), text.size());
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which must
        // not run or be flushed twice.
        _exit (written == (ssize_t) text.size() ? 0 : 1);
    }

    // The parent has to drop its copy of the write end, or read would never report end of file
    // once the child is done.
    close (ends[1]);
    if (child < 0)
    {
        close (ends[0]);
        return;
    }
    readEnd = ends[0];
}

Renderer Probe::result (int timeoutMs)
{
    std::string text;
    if (readEnd < 0)
        return {};

    const auto until = nowMs() + timeoutMs;
    char buffer[256];
    for (;;)
    {
        // The remaining time is worked out anew on each round, so the limit covers the whole
        // answer: with 1500 ms allowed and a first piece after 400 ms, the next poll waits at most
        // 1100 ms.
        const auto left = (int) (until - nowMs());
        pollfd p { readEnd, POLLIN, 0 };
        if (left <= 0 || poll (&p, 1, left) <= 0)
        {
            text.clear(); // too slow: the answer is not waited for
            break;
        }
        const auto n = read (readEnd, buffer, sizeof buffer);
        // Zero means the child has closed its end, so the text is complete.
        if (n <= 0)
            break;
        text.append (buffer, (size_t) n);
    }

    close (readEnd);
    readEnd = -1;
    if (child > 0)
    {
        // The child may have exited already, but its pid stays reserved until waitpid collects it,
        // so the signal cannot hit another process. After a timeout, the kill keeps waitpid from
        // blocking on a slow driver.
        kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
        child = -1;
    }
    return Renderer::fromText (text);
}

} // namespace ryhelper::gpu
