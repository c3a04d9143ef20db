#include <gtest/gtest.h>

#include <cmath>

#include "ry/webview/EventJson.h"

namespace
{
juce::String nested (int levels)
{
    return juce::String::repeatedString ("[", levels) + "1" + juce::String::repeatedString ("]", levels);
}

/** The first element of a parsed array. */
juce::var first (const juce::String& text)
{
    const auto parsed = ry::parseJson (text);
    return parsed.isArray() && parsed.size() > 0 ? parsed[0] : juce::var ("(refused)");
}
} // namespace

TEST (EventJson, NumbersTooLongForTheFrameworkAreReadAsTheirValues)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    const Case cases[] {
        { "[9300000000000000000]", 9.3e18 }, // wraps to a negative number unaided
        { "[-9300000000000000000]", -9.3e18 },
        { "[- 92233720368547758080]", -9.2233720368547758e19 },
        { "[123456789012345678901234567890.5e3]", 1.2345678901234568e32 },
        { "[12345678901234567890123456789e-9]", 1.2345678901234567e19 },
        { "[00000000000000000000000000025]", 25.0 },
        { "[1e99999999999]", HUGE_VAL }, // the exponent wraps round unaided
        { "[-1E+4294967297]", -HUGE_VAL },
        { "[1e-99999999999]", 0.0 },
        { "[0.0000000000000000000000000000e99999]", 0.0 },
        { "[1e00000000000000000000000002]", 100.0 },
    };
    for (const auto& c : cases)
    {
        const auto v = first (c.text);
        ASSERT_TRUE (v.isDouble()) << c.text;
        if (std::isinf (c.expected))
            EXPECT_EQ ((double) v, c.expected) << c.text;
        else
            EXPECT_NEAR ((double) v, c.expected, std::abs (c.expected) * 1e-15) << c.text;
    }
}

TEST (EventJson, EverythingElseReadsAsTheFrameworkReadsIt)
{
    const char* texts[] {
        R"(["ry",{"t":"set","id":"thr","v":-20}])",
        R"([5, -20, 1.25, 3000000000, -1e-7, 922337203685477580, true, null, "x"])",
        R"(["9300000000000000000", "a\"12345678901234567890123", '"99999999999999999999'])",
        R"({"t":"msg","v":{"type":"set","k":"listen","v":"band"}})",
        R"({"t":"ui","v":"{\"slot\":\"A\",\"n\":[1,2,3]}"})",
        "[1, 2",
        "not json",
        "",
    };
    for (const char* text : texts)
        EXPECT_EQ (juce::JSON::toString (ry::parseJson (text), true),
                   juce::JSON::toString (juce::JSON::parse (text), true))
            << text;
}

TEST (EventJson, RefusesDeepNestingAndMinusSignsWithoutNumbers)
{
    EXPECT_TRUE (first (nested (ry::maxJsonDepth)).isArray()); // as deep as allowed: read

    struct Case
    {
        juce::String text;
        const char* what;
    };
    const Case cases[] {
        { nested (ry::maxJsonDepth + 1), "one level too deep" },
        { nested (200000), "deep enough to overflow the stack" },
        { R"({"t":"msg","v":)" + juce::String::repeatedString (R"({"a":)", 100000) + "1", "deep objects, unclosed" },
        { "[-x]", "a minus before a letter" },
        { "[- :999999999999999999]", "a minus before a colon" },
        { "[1e-]", "a minus ending an exponent" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (ry::parseJson (c.text).isVoid()) << c.what;
}
