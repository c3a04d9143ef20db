/*
 * Picks the curve a parameter's range follows, from its hint or its unit text, and falls back to
 * linear where range or kind rules that curve out.
 */
#include "ry/shell/ParamSpec.h"

#include <algorithm>
#include <cctype>

namespace ry
{

namespace
{
std::string trimmedLower (const std::string& s)
{
    auto first = s.find_first_not_of (" \t\r\n");
    if (first == std::string::npos)
        return {};

    auto last = s.find_last_not_of (" \t\r\n");
    std::string out = s.substr (first, last - first + 1);
    std::transform (out.begin(), out.end(), out.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return out;
}

int curveForUnit (const std::string& unit)
{
    const auto u = trimmedLower (unit);

    if (u == "hz" || u == "khz")
        return ParamSpec::logarithmic;
    if (u == "ms" || u == "s" || u == "sec")
        return ParamSpec::time;
    if (u == "db")
        return ParamSpec::decibel;
    return ParamSpec::linear;
}
} // namespace

int ParamSpec::mapping() const
{
    int curve = mappingHint == automatic ? curveForUnit (unit) : mappingHint;

    // The logarithm needs a positive start: "Hz" from 20 to 20000 stays logarithmic, from 0 it
    // turns linear. A time curve from 0 passes, as the conversions give it a square law.
    if (curve == logarithmic && ! (min > 0.0f && min < max))
        curve = linear;

    if (kind != continuous || ! (min < max))
        return linear;

    return curve;
}

} // namespace ry
