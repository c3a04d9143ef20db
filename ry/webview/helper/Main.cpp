// The web view helper: a WebKitGTK view in a GtkPlug, embedded by the component that started it and talking to it
// over the socket at a fixed descriptor. It lives exactly as long as that component: it quits when asked, when the
// socket closes, and when its parent dies.

#include "Channel.h"
#include "DpiScale.h"
#include "Options.h"
#include "Page.h"
#include "../Protocol.h"

#include <csignal>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>
#include <unistd.h>

int main (int argc, char** argv)
{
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

    signal (SIGPIPE, SIG_IGN);
    ryhelper::setDpiScale (options.scale);
    gdk_set_allowed_backends ("x11");

    if (! gtk_init_check (nullptr, nullptr))
        return 1;

    ryhelper::Page* page = nullptr;
    ryhelper::Channel channel (
        fd,
        [&page] (char type, std::string_view body) { if (page != nullptr) page->handleFrame (type, body); },
        [] { gtk_main_quit(); });

    ryhelper::Page thePage (options, channel);
    page = &thePage;
    page->show();
    gtk_main();
    page = nullptr;
    return 0;
}
