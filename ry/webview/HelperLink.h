#pragma once

#include "FrameQueue.h"

#include <functional>
#include <string_view>
#include <thread>

namespace ry
{

/** The component's end of the socket to the helper, with its two threads.

    The reader thread takes whole frames and hands them to onFrame (on that thread); end of file, an error or a
    malformed frame calls onEnd once, also on that thread. The writer thread is the only thing that may block on the
    socket: sending only queues (see FrameQueue), so no caller ever waits for the helper. */
class HelperLink
{
public:
    using FrameHandler = std::function<void (char type, std::string_view body)>;

    /** Takes ownership of `fd`. */
    HelperLink (int fd, FrameHandler onFrame, std::function<void()> onEnd);

    /** Starts both threads; the handlers may be called from then on. */
    void start();

    /** close(), if not done yet. */
    ~HelperLink();

    void send (char type, std::string_view body);
    void sendEvent (char type, std::string_view body, FrameQueue::Event event);

    /** Drops events still waiting, so that a following frame goes out next. */
    void dropEvents();

    /** Shuts the socket down, joins both threads and closes the descriptor. The onFrame and onEnd handlers must not
        wait for the thread calling this. */
    void close();

private:
    void readLoop();
    void writeLoop();
    bool readExactly (char* into, size_t count);

    int fd;
    FrameQueue queue;
    FrameHandler onFrame;
    std::function<void()> onEnd;
    std::thread reader, writer;
};

} // namespace ry
