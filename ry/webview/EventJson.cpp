#include "EventJson.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace ry
{

namespace
{
bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

/** True when the bytes are UTF-8 as a page writes it: no stray continuation bytes, no truncated sequences, no
    over-long forms, no surrogates and nothing beyond U+10FFFF. The framework decodes an over-long "0" as a digit
    while its raw byte is not one, so a reader that looks at bytes and one that looks at characters would disagree
    about where a number starts; malformed text is not JSON of ours anyway. */
bool isWellFormedUtf8 (std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        unsigned int lowest = 0, code = 0;
        if ((lead & 0xe0) == 0xc0)
            extra = 1, lowest = 0x80, code = lead & 0x1fu;
        else if ((lead & 0xf0) == 0xe0)
            extra = 2, lowest = 0x800, code = lead & 0x0fu;
        else if ((lead & 0xf8) == 0xf0)
            extra = 3, lowest = 0x10000, code = lead & 0x07u;
        else
            return false;

        if (bytes.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = (unsigned char) bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }
        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

size_t endOfDigits (std::string_view text, size_t from)
{
    while (from < text.size() && isDigit (text[from]))
        ++from;
    return from;
}

/** The number whose integer digits, fraction digits and exponent are given, written as d.ddde±x with at most 18
    significant digits: what the framework's number reading takes without overflowing. */
std::string shortForm (std::string_view whole, std::string_view fraction, std::string_view exponent)
{
    const auto all = std::string (whole) + std::string (fraction);
    const auto first = all.find_first_not_of ('0');
    if (first == std::string::npos)
        return "0e0";

    auto significant = all.substr (first, 18);
    significant.erase (significant.find_last_not_of ('0') + 1);

    // The exponent saturates: anything beyond a few hundred is infinity or zero to a double anyway.
    const bool signedExponent = ! exponent.empty() && (exponent[0] == '-' || exponent[0] == '+');
    long long power = 0;
    for (const char d : exponent.substr (signedExponent ? 1 : 0))
        power = std::min (power * 10 + (d - '0'), 1000000LL);
    if (signedExponent && exponent[0] == '-')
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

/** Where the string that opens with the quote just before `from` ends (past its closing quote, or the end). */
size_t endOfString (std::string_view text, size_t from, char quote)
{
    while (from < text.size())
    {
        const char c = text[from++];
        if (c == quote)
            break;
        if (c == '\\' && from < text.size())
            ++from;
    }
    return from;
}

/** A number's parts as the framework's reader takes them: integer digits, then a fraction, then an exponent if
    digits follow the 'e' and its sign. */
struct NumberText
{
    std::string_view whole, fraction, exponent;
    size_t end = 0;
};

NumberText numberAt (std::string_view text, size_t from)
{
    NumberText n;
    n.end = endOfDigits (text, from);
    n.whole = text.substr (from, n.end - from);
    if (n.end < text.size() && text[n.end] == '.')
    {
        const auto fractionEnd = endOfDigits (text, n.end + 1);
        n.fraction = text.substr (n.end + 1, fractionEnd - n.end - 1);
        n.end = fractionEnd;
    }
    if (n.end < text.size() && (text[n.end] == 'e' || text[n.end] == 'E'))
    {
        auto digitsFrom = n.end + 1;
        if (digitsFrom < text.size() && (text[digitsFrom] == '+' || text[digitsFrom] == '-'))
            ++digitsFrom;
        const auto exponentEnd = endOfDigits (text, digitsFrom);
        if (exponentEnd > digitsFrom)
        {
            n.exponent = text.substr (n.end + 1, exponentEnd - n.end - 1);
            n.end = exponentEnd;
        }
    }
    return n;
}

bool overflowsTheFramework (const NumberText& n)
{
    const bool signedExponent = ! n.exponent.empty() && ! isDigit (n.exponent[0]);
    return n.whole.size() >= 19 || n.exponent.size() - (signedExponent ? 1 : 0) >= 5;
}
} // namespace

juce::var parseJson (const juce::String& text)
{
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (! isWellFormedUtf8 (bytes))
        return {};

    // One pass over the bytes, each looked at a bounded number of times: every branch below moves `at` forward.
    // Past well-formed UTF-8, every byte of a non-ASCII character is 0x80 or above, so none is taken for syntax.
    std::string rewritten;
    size_t copiedTo = 0;
    int depth = 0, members = 0;

    for (size_t at = 0; at < bytes.size();)
    {
        const char c = bytes[at];

        if (c == '"' || c == '\'')
        {
            at = endOfString (bytes, at + 1, c);
        }
        else if (isDigit (c))
        {
            const auto number = numberAt (bytes, at);
            if (overflowsTheFramework (number))
            {
                rewritten.append (bytes.substr (copiedTo, at - copiedTo));
                rewritten += shortForm (number.whole, number.fraction, number.exponent);
                copiedTo = number.end;
            }
            at = number.end;
        }
        else
        {
            ++at;
            if (c == '[' || c == '{')
            {
                if (++depth > maxJsonDepth)
                    return {};
            }
            else if (c == ']' || c == '}')
            {
                depth = std::max (depth - 1, 0);
            }
            else if (c == ':')
            {
                if (++members > maxJsonMembers)
                    return {};
            }
            else if (c == '-')
            {
                // The framework skips white space after a minus as it does between tokens.
                const auto next = juce::CharPointer_UTF8 (bytes.data() + at).findEndOfWhitespace();
                if (! isDigit (*next.getAddress()))
                    return {};
            }
        }
    }

    if (copiedTo == 0)
        return juce::JSON::parse (text);

    rewritten.append (bytes.substr (copiedTo));
    return juce::JSON::parse (juce::String::fromUTF8 (rewritten.data(), (int) rewritten.size()));
}

} // namespace ry
