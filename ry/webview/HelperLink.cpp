/*
 * Carries length-prefixed frames over one socket with two threads: the reader hands each incoming
 * frame to onFrame, and the writer drains the queue. Sending only queues, so callers do not wait
 * for the socket. When either thread fails, it shuts down the socket and closes the queue, which
 * releases the other.
 */
#include "HelperLink.h"

#include "Protocol.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace ry
{

HelperLink::HelperLink (int socketFd, FrameHandler frameHandler, std::function<void()> endHandler)
    : fd (socketFd), onFrame (std::move (frameHandler)), onEnd (std::move (endHandler))
{
}

// Both handlers run on the reader thread, so neither may close or destroy the link: the thread
// would be joining itself.
void HelperLink::start()
{
    reader = std::thread ([this] { readLoop(); });
    writer = std::thread ([this] { writeLoop(); });
}

HelperLink::~HelperLink()
{
    close();
}

void HelperLink::send (char type, std::string_view body)
{
    queue.push (wire::frame (type, body));
}

void HelperLink::sendEvent (char type, std::string_view body, FrameQueue::Event event)
{
    queue.push (wire::frame (type, body), std::move (event));
}

void HelperLink::dropEvents()
{
    queue.dropEvents();
}

void HelperLink::close()
{
    if (fd < 0)
        return;

    // Shutting down wakes a blocked recv or send, and closing the queue wakes a waiting pop;
    // without both, the joins below could hang.
    shutdown (fd, SHUT_RDWR);
    queue.close();

    // The descriptor is closed only after both joins, since the threads still use it until then.
    if (reader.joinable())
        reader.join();
    if (writer.joinable())
        writer.join();

    ::close (fd);
    fd = -1;
}

bool HelperLink::readExactly (char* into, size_t count)
{
    size_t done = 0;

    while (done < count)
    {
        const auto n = recv (fd, into + done, count - done, 0);

        if (n < 0 && errno == EINTR)
            continue;

        // Zero means the other end has closed, even partway through a frame.
        if (n <= 0)
            return false;

        done += static_cast<size_t> (n);
    }

    return true;
}

void HelperLink::readLoop()
{
    std::string body;

    for (;;)
    {
        char header[wire::headerBytes];
        if (! readExactly (header, sizeof header))
            break;

        const auto length = wire::getU32 (header);
        // The length includes the type byte, so 1 is a frame with an empty body, and 0 would leave
        // no type to read.
        if (length == 0 || length > wire::maxFrameBytes)
            break;

        body.resize (length);
        if (! readExactly (body.data(), length))
            break;

        // The view points into a buffer that the next frame overwrites, so the handler must copy
        // what it keeps.
        onFrame (body[0], std::string_view (body).substr (1));
    }

    // Whatever ended the reading, the helper is of no more use: let the writer stop too.
    shutdown (fd, SHUT_RDWR);
    queue.close();
    onEnd();
}

void HelperLink::writeLoop()
{
    while (auto frame = queue.pop())
    {
        size_t done = 0;

        while (done < frame->size())
        {
            // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE
            // that could end the process.
            const auto n = ::send (fd, frame->data() + done, frame->size() - done, MSG_NOSIGNAL);

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                shutdown (fd, SHUT_RDWR);
                queue.close();
                return;
            }

            done += static_cast<size_t> (n);
        }
    }
}

} // namespace ry
