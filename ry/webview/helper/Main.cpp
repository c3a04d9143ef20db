// The web view helper: a WebKitGTK view in a GtkPlug, embedded by the component that started it and talking to it
// over the socket at a fixed descriptor. It lives exactly as long as that component: it quits when asked, when the
// socket closes, and when its parent dies.

#include "../Protocol.h"
#include "Channel.h"
#include "DpiScale.h"
#include "Options.h"
#include "Page.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
/** `ry-webview-helper --gpu-report`: what OpenGL renderer this display has, how a page would be composited and why. */
int reportGpu()
{
    const auto renderer = ryhelper::gpu::findRenderer();
    const auto choice = ryhelper::gpu::choose (renderer, ryhelper::gpu::Environment::ofProcess());
    std::fputs (ryhelper::gpu::report (renderer, choice).c_str(), stdout);
    return 0;
}

/** The choice known without asking OpenGL, if there is one: after a failure in the component's process, or forced. */
std::optional<ryhelper::gpu::Choice> knownChoice (const ryhelper::Options& options,
                                                  const ryhelper::gpu::Environment& env)
{
    if (options.softwareAfterFailure)
        return ryhelper::gpu::Choice { ryhelper::gpu::Compositing::software,
                                       "an accelerated page failed earlier in this process" };
    return ryhelper::gpu::forced (env);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::strcmp (argv[1], "--gpu-report") == 0)
        return reportGpu();

    ryhelper::Options options;
    if (! options.parse (argc, argv))
        return 2;

    // The parent may have died before the death signal was armed: then nobody would ever stop us.
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != options.parent)
        return 0;

    // WebKit's own processes must not inherit the socket, or its end of file would wait for them too.
    const int fd = ry::wire::helperSocketFd;
    if (fcntl (fd, F_SETFD, FD_CLOEXEC) != 0)
        return 2;

    // Where a GPU may be, a child asks OpenGL for its renderer while GTK and WebKit start up here.
    const auto gpuEnvironment = ryhelper::gpu::Environment::ofProcess();
    auto known = knownChoice (options, gpuEnvironment);
    ryhelper::gpu::Probe probe;
    const bool probing = ! known && ryhelper::gpu::mayHaveHardware();
    if (probing)
        probe.start();
    else if (! known)
        known = ryhelper::gpu::choose ({}, gpuEnvironment);

    // Without the probe the choice is known now. In software GDK has no use for OpenGL, yet opening the display it
    // would ask OpenGL about every visual: that loads Mesa's software renderer with LLVM and starts its threads here.
    if (known && known->compositing == ryhelper::gpu::Compositing::software)
        setenv ("GDK_GL", "disable", 0);

    signal (SIGPIPE, SIG_IGN);
    ryhelper::setDpiScale (options.scale);
    gdk_set_allowed_backends ("x11");

    if (! gtk_init_check (nullptr, nullptr))
        return 1;

    ryhelper::Page* page = nullptr;
    ryhelper::Channel channel (
        fd,
        [&page] (char type, std::string_view body)
        {
            if (page != nullptr)
                page->handleFrame (type, body);
        },
        [] { gtk_main_quit(); });

    options.compositing = (known ? *known : ryhelper::gpu::choose (probe.result (1500), gpuEnvironment)).compositing;
    ryhelper::Page thePage (options, channel);
    page = &thePage;
    page->show();
    gtk_main();
    page = nullptr;
    return 0;
}
