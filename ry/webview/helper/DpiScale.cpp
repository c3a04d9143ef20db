#include "DpiScale.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <string>

namespace ryhelper
{

namespace
{
double xftDpi()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 96;

    const char* text = XGetDefault (display, "Xft", "dpi");
    const double dpi = text != nullptr ? std::atof (text) : 0;
    XCloseDisplay (display);
    return dpi > 0 ? dpi : 96;
}
} // namespace

void setDpiScale (double componentScale)
{
    const auto factor = componentScale * 96.0 / xftDpi();
    setenv ("GDK_DPI_SCALE", std::to_string (factor).c_str(), 1);
}

} // namespace ryhelper
