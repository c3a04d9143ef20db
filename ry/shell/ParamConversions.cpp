#include "ry/shell/ParamConversions.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace ry
{

namespace
{
bool isLogarithmic (const ParamSpec& s)
{
    const int curve = s.mapping();
    return curve == ParamSpec::logarithmic || (curve == ParamSpec::time && s.min > 0.0f);
}

bool isSquareLaw (const ParamSpec& s)
{
    return s.mapping() == ParamSpec::time && s.min <= 0.0f;
}

float fromProportion (const ParamSpec& s, float p)
{
    p = juce::jlimit (0.0f, 1.0f, p);

    if (isLogarithmic (s))
        return juce::jlimit (s.min, s.max,
                             (float) ((double) s.min * std::pow ((double) s.max / (double) s.min, (double) p)));
    if (isSquareLaw (s))
        return juce::jlimit (s.min, s.max, s.min + (s.max - s.min) * p * p);
    return s.min + (s.max - s.min) * p;
}

float toProportion (const ParamSpec& s, float v)
{
    if (! (s.min < s.max))
        return 0.0f;

    v = juce::jlimit (s.min, s.max, v);

    if (isLogarithmic (s))
        return juce::jlimit (
            0.0f, 1.0f, (float) (std::log ((double) v / (double) s.min) / std::log ((double) s.max / (double) s.min)));

    const float t = (v - s.min) / (s.max - s.min);
    return isSquareLaw (s) ? std::min (std::sqrt (t), 1.0f) : t;
}

/** Reads decimal text the same in every process locale: hosts set the C library's locale from the desktop, and a
    German one would read "-14.5" as -14. */
double readDecimal (const std::string& text)
{
    static const locale_t classic = newlocale (LC_ALL_MASK, "C", nullptr);
    return classic != nullptr ? strtod_l (text.c_str(), nullptr, classic) : std::strtod (text.c_str(), nullptr);
}

/** The decimal number at the start of t (sign, digits, fraction, exponent), or 0 when there is none. The fraction
    may follow a point or a comma: users type their desktop's own decimal mark. */
double leadingNumber (const juce::String& t)
{
    auto s = t.toStdString();
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;

    const size_t digitsFrom = i;
    while (i < s.size() && std::isdigit ((unsigned char) s[i]))
        ++i;
    if (i < s.size() && (s[i] == '.' || s[i] == ','))
        s[i++] = '.';
    while (i < s.size() && std::isdigit ((unsigned char) s[i]))
        ++i;

    const auto mantissa = s.substr (digitsFrom, i - digitsFrom);
    if (mantissa.find_first_of ("0123456789") == std::string::npos)
        return 0.0;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && std::isdigit ((unsigned char) s[j]))
        {
            while (j < s.size() && std::isdigit ((unsigned char) s[j]))
                ++j;
            i = j;
        }
    }

    return readDecimal (s.substr (0, i));
}
} // namespace

juce::NormalisableRange<float> paramRange (const ParamSpec& spec)
{
    if (! isLogarithmic (spec) && ! isSquareLaw (spec))
        return { spec.min, spec.max, 0.0f, 1.0f };

    return { spec.min, spec.max, [spec] (float, float, float p) { return fromProportion (spec, p); },
             [spec] (float, float, float v) { return toProportion (spec, v); },
             [spec] (float, float, float v) { return juce::jlimit (spec.min, spec.max, v); } };
}

juce::String paramText (float value)
{
    // Written with a point whatever the process locale, as the framework's own parameters are: hosts show the text
    // and may hand it back to paramFromText.
    const double v = value;
    const double mag = std::abs (v);
    const int decimals = mag >= 100.0 ? 0 : (mag >= 10.0 ? 1 : 2);
    const double shown = decimals == 0 ? std::nearbyint (v) : v; // nearest, halves to even

    char text[64]; // a float's largest magnitude has 39 digits
    const auto written = std::to_chars (text, text + sizeof (text), shown, std::chars_format::fixed, decimals);
    return written.ec == std::errc() ? juce::String (text, (size_t) (written.ptr - text)) : juce::String();
}

float paramFromText (const ParamSpec& spec, const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    double number = leadingNumber (t);
    const auto suffix = t.trimCharactersAtStart ("+-0123456789., ").trim();
    const auto unit = juce::String (spec.unit).trim().toLowerCase();

    if (suffix.startsWith ("k"))
        number *= 1000.0;
    else if (unit == "ms" && (suffix == "s" || suffix.startsWith ("sec")))
        number *= 1000.0;
    else if (unit == "s" && suffix.startsWith ("ms"))
        number /= 1000.0;

    return juce::jlimit (spec.min, spec.max, (float) number);
}

} // namespace ry
