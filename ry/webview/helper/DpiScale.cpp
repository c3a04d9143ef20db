#include "DpiScale.h"

#include <X11/Xlib.h>
#include <charconv>
#include <cstdlib>
#include <cstring>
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
    double dpi = 0;
    if (text != nullptr)
        std::from_chars (text, text + std::strlen (text), dpi);
    XCloseDisplay (display);
    return dpi > 0 ? dpi : 96;
}
} // namespace

void setDpiScale (double componentScale)
{
    // GDK reads the factor with a point whatever the locale; std::to_string would write the locale's mark.
    const auto factor = componentScale * 96.0 / xftDpi();
    char text[64];
    *std::to_chars (text, text + sizeof (text) - 1, factor, std::chars_format::fixed, 6).ptr = 0;
    setenv ("GDK_DPI_SCALE", text, 1);
}

} // namespace ryhelper
