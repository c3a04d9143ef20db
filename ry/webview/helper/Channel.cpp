/*
 * Turns the socket's byte stream into typed frames and writes frames back. A GLib watch appends
 * arriving bytes to a buffer, and whole frames go from there to the handler in order, while a
 * partial one waits for more bytes. Failed reads, bad lengths and failed writes all lead to one
 * end notice.
 */
#include "Channel.h"

#include "../Protocol.h"

#include <cerrno>
#include <glib-unix.h>
#include <sys/socket.h>

namespace ryhelper
{

Channel::Channel (int socketFd, FrameHandler frameHandler, std::function<void()> endHandler)
    : fd (socketFd), onFrame (std::move (frameHandler)), onEnd (std::move (endHandler))
{
    sourceId = g_unix_fd_add (fd, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), &Channel::onReadable,
                              this);
}

Channel::~Channel()
{
    if (sourceId != 0)
        g_source_remove (sourceId);
}

gboolean Channel::onReadable (gint, GIOCondition, gpointer self)
{
    auto& channel = *static_cast<Channel*> (self);

    if (channel.readAvailable() && channel.takeFrames())
        return G_SOURCE_CONTINUE;

    // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared to keep the destructor
    // from removing it again.
    channel.sourceId = 0;
    channel.end();
    return G_SOURCE_REMOVE;
}

bool Channel::readAvailable()
{
    char buffer[65536];

    for (;;)
    {
        const auto n = recv (fd, buffer, sizeof buffer, MSG_DONTWAIT);

        if (n > 0)
        {
            pending.append (buffer, static_cast<size_t> (n));
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        // A drained socket is still alive; zero bytes means end of file and yields false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool Channel::takeFrames()
{
    size_t at = 0;

    while (pending.size() - at >= ry::wire::headerBytes)
    {
        // The length counts the type byte and the body, so 6 means a body of 5 bytes and 0 is
        // malformed.
        const auto length = ry::wire::getU32 (pending.data() + at);
        if (length == 0 || length > ry::wire::maxFrameBytes)
            return false;

        if (pending.size() - at - ry::wire::headerBytes < length)
            break;

        const auto* start = pending.data() + at + ry::wire::headerBytes;
        at += ry::wire::headerBytes + length;
        // The body is a view into pending, so handled frames are erased only after the loop.
        onFrame (start[0], std::string_view (start + 1, length - 1));

        // A send from within the handler may have failed and ended the channel.
        if (! open)
            return false;
    }

    pending.erase (0, at);
    return true;
}

bool Channel::send (char type, std::string_view body)
{
    if (! open)
        return false;

    const auto data = ry::wire::frame (type, body);
    size_t done = 0;

    while (done < data.size())
    {
        const auto n = ::send (fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            end();
            return false;
        }

        done += static_cast<size_t> (n);
    }

    return true;
}

void Channel::end()
{
    if (! open)
        return;

    // Cleared first, so a send made from onEnd returns false and cannot trigger a second notice.
    open = false;
    onEnd();
}

} // namespace ryhelper
