#pragma once

// The wire format between the web view component and its helper process, shared by both sides (no JUCE here: the
// helper links only GTK and WebKit).
//
// A frame is a 4-byte little-endian length N, then N bytes: one type byte and the body. Bodies:
//
//   helper -> component
//     compositing 'c'  "accelerated" or "software": how WebKit composites this helper's page; sent before the plug
//     plug     'p'  the GtkPlug's X window id, as decimal text
//     request  'r'  4-byte request id, then the request path with its query ("/", "/css/x.css?v=3")
//     event    'e'  JSON text of the array [eventId, object] the page emitted
//     shown    'v'  "1" when the page came into view on screen, "0" when it left it (hidden, minimised, its window
//                   unmapped or fully covered); the page is taken as shown until told otherwise
//     key      'k'  a key the page did not use: 1 byte (1 pressed, 0 released), then the X keycode, the modifier
//                   state and the X server time, 4 bytes each
//     webGone  'w'  empty: WebKit's web process died while compositing was accelerated; the helper waits to be
//                   replaced by one drawing in software (in software it reloads the page itself and says nothing)
//
//   component -> helper
//     answer   'a'  4-byte request id, 2-byte HTTP status, 1-byte MIME type length, MIME type, then the file's bytes
//     emit     'e'  the arguments of the page-side dispatch as JavaScript source: a JSON string, a comma, JSON text
//     go       'g'  an address to load
//     quit     'q'  empty: close down

#include <cstdint>
#include <string>
#include <string_view>

namespace ry::wire
{

namespace toComponent
{
constexpr char plug = 'p';
constexpr char request = 'r';
constexpr char event = 'e';
constexpr char shown = 'v';
constexpr char key = 'k';
constexpr char compositing = 'c';
constexpr char webGone = 'w';
} // namespace toComponent

namespace toHelper
{
constexpr char answer = 'a';
constexpr char emit = 'e';
constexpr char go = 'g';
constexpr char quit = 'q';
} // namespace toHelper

/** Larger frames mean a broken peer: the connection is dropped rather than the memory allocated. */
constexpr std::uint32_t maxFrameBytes = 64u << 20;

constexpr int headerBytes = 4;

/** The descriptor number at which the helper finds its end of the socket. */
constexpr int helperSocketFd = 3;

/** The custom URI scheme the pages are served under. */
constexpr const char* scheme = "ryview";

inline void putU32 (std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<char> ((v >> (8 * i)) & 0xffu));
}

inline void putU16 (std::string& out, std::uint16_t v)
{
    out.push_back (static_cast<char> (v & 0xffu));
    out.push_back (static_cast<char> (v >> 8));
}

inline std::uint32_t getU32 (const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char> (p[i]);
    return v;
}

inline std::uint16_t getU16 (const char* p)
{
    return static_cast<std::uint16_t> (static_cast<unsigned char> (p[0]) | (static_cast<unsigned char> (p[1]) << 8));
}

/** A whole frame, header included, ready to be written. */
inline std::string frame (char type, std::string_view body)
{
    std::string out;
    out.reserve (headerBytes + 1 + body.size());
    putU32 (out, static_cast<std::uint32_t> (body.size() + 1));
    out.push_back (type);
    out.append (body.data(), body.size());
    return out;
}

} // namespace ry::wire
