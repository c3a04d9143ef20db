/*
 * Checks parseJson(), which reads events as juce::JSON does but gives overlong numbers their true
 * values and refuses text that is too deep, holds too many members or is malformed. A refusal is a
 * void var, which the tests see through isVoid() or through first(). Accepted texts are compared
 * by value or size, or with the framework's own reading written back as text. Inputs that could
 * hang or slow the reading run inside finishesWithin() with a limit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Watchdog.h"
#include "ry/webview/EventJson.h"

namespace
{
juce::String nested (int levels)
{
    return juce::String::repeatedString ("[", levels) + "1" + juce::String::repeatedString ("]", levels);
}

// The length is passed on, so the bytes need no terminator, and the malformed sequences below can
// be handed over as they are.
juce::String fromBytes (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

/** The first element of a parsed array. */
juce::var first (const juce::String& text)
{
    const auto parsed = ry::parseJson (text);
    // A refused text yields a string, so the callers' isDouble() and isArray() checks fail on it
    // instead of on a missing element.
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
    // The largest signed 64-bit integer is 9223372036854775807; 9300000000000000000 wrapped past
    // it would read -9146744073709551616. Likewise 4294967297 is 2^32 + 1, which kept in 32 bits
    // is 1 and would give -10 where minus infinity is due.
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
        // Infinity minus infinity is NaN, which would fail the tolerance, so infinite values are
        // compared exactly. For an expected 0 the tolerance below is 0 as well.
        if (std::isinf (c.expected))
            EXPECT_EQ ((double) v, c.expected) << c.text;
        else
            EXPECT_NEAR ((double) v, c.expected, std::abs (c.expected) * 1e-15) << c.text;
    }
}

TEST (EventJson, EverythingElseReadsAsTheFrameworkReadsIt)
{
    // Digits inside strings must stay as they are, also after an escaped quote or within single
    // quotes.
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
    // Both results are written back as text, so nested members and the forms of numbers are
    // compared too; two refusals also match.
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
    // The two very deep texts must be refused before any recursion follows them, since they go
    // down 200000 and 100000 levels.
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

TEST (EventJson, MalformedUtf8IsRefusedAtOnce)
{
    // A face event the fuzzer found: an over-long "7" (C0 B7) that the framework decodes as a digit, between an
    // unterminated string, form feeds and quotes inside numbers. Reading it never returned.
    juce::MemoryOutputStream found;
    // Base64 keeps the event's control characters and malformed bytes out of the source text.
    juce::Base64::convertFromBase64 (
        found, "eyJ0Ijoic2V0IiwiaWQiOiJ0aHIiLCI5MzAwMDAwMDAwMDAwMDAwLCI5MzAwMDAwMDAwMDAwMDAwDAwMDAwMDAwMDAw"
               "MDAwMDAwMDEjAt0hISEhISEhISEhIDAwMDAwMDAwMDAwMDAwMDAwwMDoiLTIwfQ==");
    const std::string fuzzed (static_cast<const char*> (found.getData()), found.getDataSize());

    struct Case
    {
        std::string bytes;
        const char* what;
    };
    // C0 B7 carries the bits 110111, hex 37, which is "7" in two bytes where UTF-8 demands one. ED
    // A0 80 would be U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
    const Case cases[] {
        { fuzzed, "the fuzzer's event" },
        { "[\xc0\xb7]", "an over-long digit" },
        { "[1, \xc0\xb0\xc0\xb0]", "over-long digits after a number" },
        { "[\"\xed\xa0\x80\"]", "a surrogate" },
        { "[\"\x80\"]", "a stray continuation byte" },
        { "[\"\xf8\x88\x80\x80\x80\"]", "a five-byte form" },
        { "[\"\xf4\x90\x80\x80\"]", "beyond U+10FFFF" },
        { "[\"\xe2\x82", "a sequence cut short by the end" },
    };
    for (const auto& c : cases)
        rytest::finishesWithin (10.0, c.what,
                                [&] { EXPECT_TRUE (ry::parseJson (fromBytes (c.bytes)).isVoid()) << c.what; });

    // The same event with its "7" written plainly reads as the framework reads it.
    auto plain = fuzzed;
    // Two bytes become one. The sequence must be present: given npos, replace() throws
    // out_of_range.
    plain.replace (plain.find ("\xc0\xb7"), 2, "7");
    EXPECT_EQ (juce::JSON::toString (ry::parseJson (fromBytes (plain)), true),
               juce::JSON::toString (juce::JSON::parse (fromBytes (plain)), true));
    EXPECT_EQ (first (fromBytes ("[\"\xc3\xa9\xf0\x9f\x8e\xa4\"]")).toString(), fromBytes ("\xc3\xa9\xf0\x9f\x8e\xa4"))
        << "well-formed text beyond ASCII still reads";
}

TEST (EventJson, WorkGrowsWithTheLengthOnly)
{
    // Texts of a few hundred kilobytes, each the worst of its kind for some step of the reading. Work that grew with
    // the square of the length would take minutes here; linear work takes milliseconds.
    std::string manyMembers ("{");
    // 40000 members here and one more below make 40001, all with different names.
    for (int i = 0; i < 40000; ++i)
        manyMembers += "\"k" + std::to_string (i) + "\":0,";
    manyMembers += "\"k\":0}";

    struct Case
    {
        juce::String text;
        int items; // of the array read, or -1 where the text is refused
        const char* what;
    };
    // Members are counted as written, so repeating the name "a" still passes the limit. The
    // expected sizes include the closing 1, as in 20000 + 1 = 20001, and count the outermost array
    // alone, so the deepest text has size 1.
    const Case cases[] {
        { "[" + repeated ("1111111111111111111,", 20000) + "1]", 20001, "numbers that are all rewritten" },
        { fromBytes (manyMembers), -1, "more members than any event holds" },
        { "[{" + repeated ("\"a\":[0],", ry::maxJsonMembers) + "\"a\":0}]", -1, "one member too many" },
        { "[" + repeated ("{\"a\":1},", ry::maxJsonMembers - 1) + "{\"a\":1}]", ry::maxJsonMembers,
          "as many as allowed" },
        { "[\"" + repeated ("\\\"", 100000) + "\"]", 1, "a string of escapes" },
        { "[" + repeated ("-" + repeated (" ", 400) + "1,", 1000) + "1]", 1001, "minus signs before white space" },
        { "[\"" + repeated ("a", 400000), -1, "a string that never ends" },
        { repeated ("[", ry::maxJsonDepth) + repeated ("1,", 200000) + "1" + repeated ("]", ry::maxJsonDepth), 1,
          "long arrays as deep as allowed" },
    };
    for (const auto& c : cases)
        rytest::finishesWithin (10.0, c.what,
                                [&]
                                {
                                    const auto parsed = ry::parseJson (c.text);
                                    if (c.items < 0)
                                        EXPECT_TRUE (parsed.isVoid()) << c.what;
                                    else
                                        EXPECT_EQ (parsed.size(), c.items) << c.what;
                                });
}
