#include "EventJson.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ry
{

namespace
{
using Pointer = juce::String::CharPointerType;

std::string digitsFrom (Pointer& p)
{
    std::string digits;
    while (p.isDigit())
        digits += (char) p.getAndAdvance();
    return digits;
}

/** The number whose integer digits, fraction digits and exponent are given, written as d.ddde±x with at most 18
    significant digits: what the framework's number reading takes without overflowing. */
std::string shortForm (const std::string& whole, const std::string& fraction, const std::string& exponent)
{
    const auto all = whole + fraction;
    const auto first = all.find_first_not_of ('0');
    if (first == std::string::npos)
        return "0e0";

    auto significant = all.substr (first, 18);
    significant.erase (significant.find_last_not_of ('0') + 1);

    // The exponent saturates: anything beyond a few hundred is infinity or zero to a double anyway.
    long long power = 0;
    for (const char d : exponent.substr (exponent[0] == '-' || exponent[0] == '+' ? 1 : 0))
        power = std::min (power * 10 + (d - '0'), 1000000LL);
    if (! exponent.empty() && exponent[0] == '-')
        power = -power;
    power += (long long) whole.size() - 1 - (long long) first;

    if (power > 400)
        return "1e999";
    if (power < -400)
        return "0e0";

    auto text = significant.substr (0, 1);
    if (significant.size() > 1)
        text += "." + significant.substr (1);
    return text + "e" + std::to_string (power);
}
} // namespace

juce::var parseJson (const juce::String& text)
{
    juce::String rewritten;
    auto copiedTo = text.getCharPointer();
    bool rewriting = false;
    int depth = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto at = p;
        const auto c = p.getAndAdvance();

        if (c == '"' || c == '\'')
        {
            // A string runs to the same quote; a backslash takes the next character with it.
            while (! p.isEmpty())
            {
                const auto s = p.getAndAdvance();
                if (s == c)
                    break;
                if (s == '\\' && ! p.isEmpty())
                    ++p;
            }
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return {};
        }
        else if (c == ']' || c == '}')
        {
            depth = std::max (depth - 1, 0);
        }
        else if (c == '-')
        {
            if (! p.findEndOfWhitespace().isDigit())
                return {};
        }
        else if (c >= '0' && c <= '9')
        {
            p = at;
            const auto whole = digitsFrom (p);
            std::string fraction, exponent;
            if (*p == '.')
            {
                ++p;
                fraction = digitsFrom (p);
            }
            if (*p == 'e' || *p == 'E')
            {
                auto q = p + 1;
                std::string sign;
                if (*q == '+' || *q == '-')
                    sign = (char) q.getAndAdvance();
                if (q.isDigit())
                {
                    exponent = sign + digitsFrom (q);
                    p = q;
                }
            }

            const auto exponentDigits = exponent.size()
                                        - (exponent.empty() || std::isdigit ((unsigned char) exponent[0]) ? 0 : 1);
            if (whole.size() >= 19 || exponentDigits >= 5)
            {
                rewritten += juce::String (copiedTo, at) + shortForm (whole, fraction, exponent);
                copiedTo = p;
                rewriting = true;
            }
        }
    }

    if (! rewriting)
        return juce::JSON::parse (text);

    rewritten += juce::String (copiedTo);
    return juce::JSON::parse (rewritten);
}

} // namespace ry
