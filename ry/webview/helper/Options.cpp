/*
 * Reads the helper's command line in one pass, matching each argument by its prefix and skipping
 * unknown ones. A malformed colour ends the parse at once, while an unusable scale only falls back
 * to 1.
 */
#include "Options.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace ryhelper
{

namespace
{
const char* valueOf (const char* arg, const char* key)
{
    const auto n = std::strlen (key);
    return std::strncmp (arg, key, n) == 0 ? arg + n : nullptr;
}

bool parseColour (const char* text, Options& o)
{
    if (std::strlen (text) != 8)
        return false;

    char* end = nullptr;
    const auto v = std::strtoul (text, &end, 16);
    if (*end != 0)
        return false;

    // The first two digits are red and the last two alpha: "ff800040" gives 1, 128/255 (about
    // 0.5), 0 and 64/255 (about 0.25).
    o.red = ((v >> 24) & 0xff) / 255.0;
    o.green = ((v >> 16) & 0xff) / 255.0;
    o.blue = ((v >> 8) & 0xff) / 255.0;
    o.alpha = (v & 0xff) / 255.0;
    return true;
}
} // namespace

bool Options::parse (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (auto* v = valueOf (argv[i], "--parent="))
            parent = static_cast<pid_t> (std::atol (v));
        else if (auto* d = valueOf (argv[i], "--data="))
            dataFolder = d;
        else if (auto* c = valueOf (argv[i], "--background="))
        {
            if (! parseColour (c, *this))
                return false;
        }
        else if (auto* s = valueOf (argv[i], "--scale="))
            std::from_chars (s, s + std::strlen (s), scale); // a point in every locale, as the editor writes it
        else if (std::strcmp (argv[i], "--software-after-failure") == 0)
            softwareAfterFailure = true;
    }

    // Written as a negated range so that NaN, which fails both comparisons, also becomes 1.
    if (! (scale > 0.1 && scale < 10))
        scale = 1;

    // A missing or non-numeric parent leaves 0, which is refused here.
    return parent > 1;
}

} // namespace ryhelper
