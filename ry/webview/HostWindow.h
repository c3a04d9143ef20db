#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ry::hostwindow
{

/** While at least one exists, X errors on the framework's own display connection are dropped; errors on any other
    connection go on to the handler that was there before. The helper's window, embedded in ours, can vanish at any
    moment (the helper crashed or was killed), and every request naming it then fails with BadWindow. In an app the
    framework drops such errors itself, but a plug-in leaves them to its host, and many hosts' handlers end the
    process on any X error. Message thread only. */
class ErrorGuard
{
public:
    ErrorGuard();
    ~ErrorGuard();

    JUCE_DECLARE_NON_COPYABLE (ErrorGuard)
};

} // namespace ry::hostwindow
