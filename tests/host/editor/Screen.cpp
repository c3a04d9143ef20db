/*
 * Looks at the X display through one connection: it walks the window tree to find windows by name
 * and the windows around them, and copies screen pixels into a JUCE image, which PaintedArea then
 * judges by its colours. setUpHost() has to run before a Screen is made, because the constructor
 * already talks to Xlib. Without a display the queries return an empty result, false or -1. The
 * error count and text belong to the process, not to one Screen, since Xlib has a single error
 * handler for all connections.
 */
#include "Screen.h"

#include <atomic>
#include <cstdio>

// After JUCE's headers: X11's macros (None, Bool, Status) would clash with names in them.
#include <X11/Xlib.h>
#include <X11/Xlibint.h> // the connection's resource mask
#include <X11/Xutil.h>

namespace editorhost
{

namespace
{
std::atomic<int> errorsSeen { 0 };
char lastErrorText[256] {};

// Called by Xlib on whichever thread made the failing request; notes it and carries on.
int noteError (Display* d, XErrorEvent* event)
{
    char text[160] {};
    XGetErrorText (d, event->error_code, text, sizeof (text));
    std::snprintf (lastErrorText, sizeof (lastErrorText), "%s (request %d)", text, (int) event->request_code);
    ++errorsSeen;
    // Xlib ignores this value; what keeps the process alive is that the handler returns at all.
    return 0;
}

Display* asDisplay (void* d)
{
    // Screen.h keeps the connection as a plain pointer and so needs no X11 header.
    return static_cast<Display*> (d);
}

using NamedWindow = std::pair<Window, juce::Rectangle<int>>;

// Adds `w` and then the windows below it, depth first, when they are viewable and their name is
// exactly `name`. The bounds are relative to each window's own parent, not to the screen.
void collectNamed (Display* d, Window w, const char* name, std::vector<NamedWindow>& found)
{
    XWindowAttributes attributes;
    // Other clients can destroy a window during the walk. The request then fails, noteError counts
    // it, and this branch is passed over.
    if (XGetWindowAttributes (d, w, &attributes) == 0)
        return;

    char* windowName = nullptr;
    if (attributes.map_state == IsViewable && XFetchName (d, w, &windowName) != 0 && windowName != nullptr)
    {
        if (std::strcmp (windowName, name) == 0)
            found.push_back ({ w, { attributes.x, attributes.y, attributes.width, attributes.height } });

        XFree (windowName);
    }

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
        collectNamed (d, children[i], name, found);

    if (children != nullptr)
        XFree (children);
}
} // namespace

void Screen::setUpHost()
{
    // Xlib wants this before any other call of its own, so it comes ahead of the handler.
    XInitThreads();
    XSetErrorHandler (noteError);
}

int Screen::errorCount()
{
    return errorsSeen.load();
}

juce::String Screen::lastError()
{
    return lastErrorText;
}

Screen::Screen() : display (XOpenDisplay (nullptr)) {}

Screen::~Screen()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

std::optional<juce::Image> Screen::grab (juce::Rectangle<int> area) const
{
    if (display == nullptr)
        return std::nullopt;

    auto* d = asDisplay (display);
    const auto root = DefaultRootWindow (d);
    const juce::Rectangle<int> screen (0, 0, DisplayWidth (d, DefaultScreen (d)), DisplayHeight (d, DefaultScreen (d)));
    // XGetImage fails for a rectangle that reaches off the screen. An area at x = -10 that is 100
    // wide becomes x = 0 and 90 wide, and the image's left edge is then the screen's, not the
    // area's.
    const auto clipped = area.getIntersection (screen);

    if (clipped.isEmpty())
        return std::nullopt;

    // Reading the root window gives what is on screen, the embedded windows of other processes included.
    auto* xImage = XGetImage (d, root, clipped.getX(), clipped.getY(), (unsigned) clipped.getWidth(),
                              (unsigned) clipped.getHeight(), AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return std::nullopt;

    juce::Image image (juce::Image::RGB, clipped.getWidth(), clipped.getHeight(), false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // On a little-endian machine such pixels can be read as whole words, which saves a call
        // for each one; other layouts go through XGetPixel.
        const bool direct = xImage->bits_per_pixel == 32 && xImage->byte_order == LSBFirst;

        for (int y = 0; y < clipped.getHeight(); ++y)
        {
            // Rows are stepped by bytes_per_line, as they may be padded beyond the visible width.
            const auto* row = reinterpret_cast<const juce::uint32*> (xImage->data
                                                                     + (size_t) y * (size_t) xImage->bytes_per_line);

            for (int x = 0; x < clipped.getWidth(); ++x)
            {
                const auto rgb = direct ? row[x] : (juce::uint32) XGetPixel (xImage, x, y);
                // The top byte of a screen pixel carries no alpha, so it is replaced by full
                // opacity: 0x00123456 becomes 0xff123456.
                pixels.setPixelColour (x, y, juce::Colour ((rgb & 0xffffffu) | 0xff000000u));
            }
        }
    }

    // Frees the pixel data together with the XImage, so it must follow the copy.
    XDestroyImage (xImage);
    return image;
}

std::vector<juce::Rectangle<int>> Screen::windowsNamed (const juce::String& name) const
{
    std::vector<juce::Rectangle<int>> found;

    if (display != nullptr)
    {
        auto* d = asDisplay (display);
        std::vector<NamedWindow> named;
        collectNamed (d, DefaultRootWindow (d), name.toRawUTF8(), named);

        for (const auto& window : named)
            found.push_back (window.second);
    }

    return found;
}

// Counts viewable direct children of the root, whichever client made them. -1 means the server
// could not be asked, which differs from 0 windows.
int Screen::mappedTopLevelWindows() const
{
    if (display == nullptr)
        return -1;

    auto* d = asDisplay (display);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return -1;

    int mapped = 0;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            ++mapped;
    }

    if (children != nullptr)
        XFree (children);

    return mapped;
}

std::vector<Screen::Holder> Screen::holdersOf (const juce::String& name) const
{
    std::vector<Holder> holders;

    if (display == nullptr)
        return holders;

    auto* d = asDisplay (display);
    std::vector<NamedWindow> named;
    collectNamed (d, DefaultRootWindow (d), name.toRawUTF8(), named);

    // Climbs one parent at a time. With root > A > B > the named window, the result is B, then A.
    // With no such window `w` starts at 0 and the list stays empty.
    for (auto w = named.empty() ? Window {} : named.front().first; w != 0;)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (d, w, &root, &parent, &children, &count) == 0)
            break;

        // Only the parent is needed, but XQueryTree allocates the child list anyway.
        if (children != nullptr)
            XFree (children);

        XWindowAttributes attributes;
        // The root is tested before the push, which keeps it out of the list. A parent that
        // vanishes ends the climb with the holders found so far.
        if (parent == root || XGetWindowAttributes (d, parent, &attributes) == 0)
            break;

        holders.push_back ({ parent, { attributes.x, attributes.y, attributes.width, attributes.height } });
        w = parent;
    }

    return holders;
}

bool Screen::madeByOneClient (unsigned long window, unsigned long sameAs) const
{
    if (display == nullptr)
        return false;

    // Every connection's ids share the bits above the resource mask, which is the same for all clients.
    const auto clientBits = ~asDisplay (display)->resource_mask;
    // With a mask of 0x1fffff, 0x2400007 and 0x2400031 both reduce to 0x2400000 and match, while
    // 0x2600007 does not.
    return (window & clientBits) == (sameAs & clientBits);
}

void Screen::resize (unsigned long window, juce::Rectangle<int> size) const
{
    if (display == nullptr)
        return;

    auto* d = asDisplay (display);
    // Only the width and height of `size` count; its position is ignored. Both must be above zero,
    // or the server refuses the request.
    XResizeWindow (d, window, (unsigned) size.getWidth(), (unsigned) size.getHeight());
    // Xlib merely queues the resize; this sends it and waits until the server has handled it.
    XSync (d, False);
}

PaintedArea PaintedArea::of (const juce::Image& image, juce::Rectangle<int> within)
{
    constexpr juce::uint32 pluginBackground = 0x050506;
    constexpr juce::uint32 hostBlack = 0x000000;

    // `within` is in the image's own coordinates, and any part outside the image is dropped.
    const auto area = within.getIntersection (image.getBounds());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<bool> seen (1u << 24); // one flag per 24-bit colour: cheaper than a set at a poll every 100 ms
    int colours = 0;
    std::int64_t drawn = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto rgb = pixels.getPixelColour (x, y).getARGB() & 0xffffffu;
            // The flag is read before it is set below, so a colour adds one at its first pixel and
            // nothing later.
            colours += seen[rgb] ? 0 : 1;
            seen[rgb] = true;
            drawn += (rgb != pluginBackground && rgb != hostBlack) ? 1 : 0;
        }
    }

    PaintedArea result;
    result.colours = colours;
    // 500 drawn pixels in an area of 200 by 100 give 0.025, just over the share looksPainted()
    // asks for. An empty area gives 0 rather than a division by zero.
    result.drawnShare = area.isEmpty() ? 0.0 : (double) drawn / ((double) area.getWidth() * area.getHeight());
    return result;
}

juce::String PaintedArea::describe() const
{
    return juce::String (colours) + " colours, " + juce::String (drawnShare * 100.0, 1) + " % drawn";
}

} // namespace editorhost
