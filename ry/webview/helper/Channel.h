#pragma once

#include <functional>
#include <glib.h>
#include <string>
#include <string_view>

namespace ryhelper
{

/** The helper's end of the socket to the component, read on the GLib main loop.

    Whole frames go to onFrame (type, body); end of file, an error or a malformed frame calls onEnd once. Sending
    blocks until the frame is written: the component's reader never waits on anything slow. */
class Channel
{
public:
    using FrameHandler = std::function<void (char type, std::string_view body)>;

    Channel (int fd, FrameHandler onFrame, std::function<void()> onEnd);
    ~Channel();

    /** False once the connection is gone. */
    bool send (char type, std::string_view body);

private:
    static gboolean onReadable (gint fd, GIOCondition condition, gpointer self);
    bool readAvailable();
    bool takeFrames();
    void end();

    int fd;
    unsigned sourceId = 0;
    bool open = true;
    std::string pending;
    FrameHandler onFrame;
    std::function<void()> onEnd;
};

} // namespace ryhelper
