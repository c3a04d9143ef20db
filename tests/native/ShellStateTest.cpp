/*
 * Turns plugin states into binary blocks and feeds them to processors, then checks what each
 * processor holds and what it saves next. Documents take one of two ways in: wrap parses the text
 * and has the framework write it out again, while raw packs the bytes as they stand, so broken or
 * hostile text can reach the processor. Both end in restore. The outcome is read back through
 * value, the public fields and saved. restoreCount tells an accepted block from a refused one,
 * because a refusal leaves it at 0. Each test makes its own processors, so no state passes between
 * tests.
 */
#include <gtest/gtest.h>

#include "Settings.h"
#include "Watchdog.h"
#include "ry/shell/PresetState.h"
#include "ry/shell/ShellProcessor.h"

using zuzov::testing::defaultOf;

namespace
{
// Comparing two of these blocks is byte for byte, so tests that do so also pin the order of
// attributes and children.
juce::MemoryBlock saved (ry::ShellProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The text must be well-formed: parseXML gives null for anything it can't read, and the result is
// dereferenced here. Spelling is lost on the way, since the block holds what the framework writes
// and not the text given. Use raw where the exact characters matter.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

// The framework's binary wrapper around any text, even text its XML writer would never produce.
juce::MemoryBlock raw (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // The layout is a four-byte mark, a four-byte text length, the text and a closing zero, the
    // integers little-endian. The length leaves out the other nine bytes: "<OTHER/>" has 8
    // characters, so its length field says 8 and the block takes 17 bytes.
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return block;
}

void restore (ry::ShellProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** Restores on a thread with a 1 MB stack, as hosts may. */
void restoreOnSmallStack (ry::ShellProcessor& p, const juce::MemoryBlock& block)
{
    struct Restorer : juce::Thread
    {
        // The stack size is given in bytes, and 1 << 20 is 1,048,576. Processor and block are held
        // by reference, so both must outlive the thread.
        Restorer (ry::ShellProcessor& processor, const juce::MemoryBlock& bytes)
            : juce::Thread ("restore", 1 << 20), p (processor), b (bytes)
        {
        }
        void run() override { restore (p, b); }
        ry::ShellProcessor& p;
        const juce::MemoryBlock& b;
    };
    Restorer restorer (p, block);
    restorer.startThread();
    // -1 waits without a time limit. The thread works on the caller's processor and block, so
    // returning earlier would let the caller read parameters while they are still being restored.
    restorer.waitForThreadToExit (-1);
}

// Gives the value in the parameter's own units, not the 0 to 1 form hosts use. The id must exist,
// since an unknown one yields a null pointer.
float value (ry::ShellProcessor& p, const char* id)
{
    return p.state.getRawParameterValue (id)->load();
}

// Takes v in the parameter's own units and converts it, because setValueNotifyingHost expects a
// value from 0 to 1. Going through the host call takes the same path as a user's change.
void set (ry::ShellProcessor& p, const char* id, float v)
{
    auto* prm = p.state.getParameter (id);
    prm->setValueNotifyingHost (prm->convertTo0to1 (v));
}
} // namespace

TEST (ShellState, FreshProcessorSavesDefaults)
{
    ry::ShellProcessor p;
    const auto block = saved (p);
    const auto* bytes = static_cast<const char*> (block.getData());

    // Nine bytes are the mark, the length and the closing zero around an empty text. This has to
    // be an assertion that stops the test, because the next lines read at fixed offsets and would
    // run past a shorter block.
    ASSERT_GE (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "RYPLUGIN");
    // getStringAttribute gives an empty string for a missing attribute too, so presence is checked
    // apart from the value.
    EXPECT_TRUE (xml->hasAttribute ("ui"));
    EXPECT_EQ (xml->getStringAttribute ("ui"), "");
    EXPECT_TRUE (xml->hasAttribute ("eng"));
    EXPECT_EQ (xml->getStringAttribute ("eng"), "");
    // A scale that was not set is left out of the save. A restore without one leaves the
    // receiver's scale as it is, so a fresh state can't overwrite it.
    EXPECT_FALSE (xml->hasAttribute ("winScale"));

    // Maps make the comparison independent of the order of the children, while a missing or
    // additional id still makes it fail.
    std::map<juce::String, double> params;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        params[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    std::map<juce::String, double> defaults;
    for (const auto& spec : zuzov::lite::params())
        defaults[spec.id] = spec.def;
    EXPECT_EQ (params, defaults);
}

TEST (ShellState, RoundTripsIntoAFreshProcessor)
{
    ry::ShellProcessor a;
    set (a, "freq", 8000.0f);
    set (a, "thr", -20.0f);
    set (a, "range", 12.0f);
    set (a, "bypass", 1.0f);
    // The quotes need escaping inside an XML attribute and the accented letter takes two bytes in
    // UTF-8, so a slip in either step would change the text.
    a.uiText = juce::String::fromUTF8 ("{\"menu\":\"1.25\",\"note\":\"s\xc3\xa9\"}");
    a.winScale = 1.25;

    ry::ShellProcessor b;
    restore (b, saved (a));

    EXPECT_FLOAT_EQ (value (b, "freq"), 8000.0f);
    EXPECT_FLOAT_EQ (value (b, "thr"), -20.0f);
    EXPECT_FLOAT_EQ (value (b, "range"), 12.0f);
    EXPECT_FLOAT_EQ (value (b, "bypass"), 1.0f);
    EXPECT_EQ (b.uiText, a.uiText);
    EXPECT_EQ (b.winScale.load(), 1.25);
    EXPECT_EQ (b.restoreCount.load(), 1);
    EXPECT_EQ (b.state.state.getType().toString(), "RYPLUGIN");
    // Saving both again covers whatever the checks above don't name.
    EXPECT_EQ (saved (b), saved (a));
}

TEST (ShellState, AcceptsPartialAndOddlyCasedDocuments)
{
    ry::ShellProcessor p;
    set (p, "thr", -30.0f);
    p.uiText = "old";

    // The root's name is accepted in lower case, but the state must keep its own spelling, as the
    // type check below shows. A later save would otherwise carry the document's spelling.
    restore (p, wrap (R"(<ryplugin winScale="1.5"><PARAM id="freq" value="9000"/></ryplugin>)"));

    EXPECT_FLOAT_EQ (value (p, "freq"), 9000.0f);
    EXPECT_FLOAT_EQ (value (p, "thr"), -30.0f); // no child: keeps its value
    EXPECT_FLOAT_EQ (value (p, "range"), 8.0f);
    EXPECT_EQ (p.uiText, ""); // no "ui": the face's text is cleared
    EXPECT_EQ (p.winScale.load(), 1.5);
    EXPECT_EQ (p.state.state.getType().toString(), "RYPLUGIN");
    // The document names one parameter, yet all four children must be there afterwards, or the
    // next save would lose the other three.
    EXPECT_EQ (p.state.state.getNumChildren(), 4);

    // No parameter is called "nope". The count of 2 below shows that an unknown id is passed over
    // and does not refuse the whole document.
    restore (p, wrap (R"(<RYPLUGIN><PARAM id="freq"/><PARAM id="nope" value="1"/></RYPLUGIN>)"));
    EXPECT_FLOAT_EQ (value (p, "freq"), defaultOf ("freq")); // a child without a value: back to the default
    EXPECT_EQ (p.winScale.load(), 1.5);                      // no "winScale": unchanged
    EXPECT_EQ (p.restoreCount.load(), 2);
}

TEST (ShellState, APresetSetsItsValuesAndLeavesTheWorkspace)
{
    // The preset is made as the build makes factory presets: from what a processor holding its values saves.
    ry::ShellProcessor donor;
    set (donor, "freq", 5000.0f);
    set (donor, "thr", -10.0f);
    set (donor, "range", 4.0f);
    donor.uiText = "donor's face";
    donor.winScale = 2.0;
    const auto donorState = saved (donor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (donorState.getData(), (int) donorState.getSize());
    // Changes the XML in place, so it has to come before the copy to binary. From here on the
    // document carries the mark that makes a restore keep the receiver's face text and scale.
    ry::presetState::makePreset (*xml, "gentle");
    juce::MemoryBlock preset;
    juce::AudioProcessor::copyXmlToBinary (*xml, preset);

    ry::ShellProcessor p;
    // The donor's bypass is 0, so starting from 1 shows that the preset sets this parameter as
    // well. Text and scale also differ from the donor's, so a leak of either would show.
    set (p, "bypass", 1.0f);
    p.uiText = "the user's face";
    p.winScale = 1.25;
    restore (p, preset);

    EXPECT_FLOAT_EQ (value (p, "freq"), 5000.0f);
    EXPECT_FLOAT_EQ (value (p, "thr"), -10.0f);
    EXPECT_FLOAT_EQ (value (p, "range"), 4.0f);
    EXPECT_FLOAT_EQ (value (p, "bypass"), 0.0f);
    EXPECT_EQ (p.uiText, "the user's face");
    EXPECT_EQ (p.winScale.load(), 1.25);
    EXPECT_EQ (p.restoreCount.load(), 1);

    // The mark is not carried on: the project saved next restores as any other, face and all.
    const auto next = saved (p);
    const auto nextXml = juce::AudioProcessor::getXmlFromBinary (next.getData(), (int) next.getSize());
    EXPECT_FALSE (nextXml->hasAttribute (ry::presetState::attribute));
    ry::ShellProcessor reopened;
    restore (reopened, next);
    EXPECT_EQ (reopened.uiText, "the user's face");
    EXPECT_EQ (saved (reopened), next);
}

TEST (ShellState, SavesTheValuesInForceAfterARestore)
{
    // Out of range, duplicated or typed as text: what the next save says must be what the parameters hold,
    // whatever the processor held before.
    const char* doc = R"(<RYPLUGIN><PARAM id="freq" value="50000"/><PARAM id="thr" value="-99" value="-20"/>)"
                      R"(<PARAM id="bypass" value="0.7"/></RYPLUGIN>)";
    // 50000 is limited to 12000. Starting from 3000 the parameter moves; starting from 12000 it
    // ends where it was, and a save relying on change notices alone could still say 50000. Both
    // starts must give the same result.
    for (float before : { 3000.0f, 12000.0f })
    {
        ry::ShellProcessor p;
        set (p, "freq", before);
        restore (p, wrap (doc));
        const auto first = saved (p);
        restore (p, first);

        // A saved state has to be a fixed point: restoring it and saving again gives the same
        // bytes.
        EXPECT_EQ (saved (p), first) << before;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
        EXPECT_EQ (xml->getChildByAttribute ("id", "freq")->getDoubleAttribute ("value"), 12000.0);
        // Of the two value attributes the first counts: -99 is limited to -60, whereas the second
        // would have given -20.
        EXPECT_EQ (xml->getChildByAttribute ("id", "thr")->getDoubleAttribute ("value"), -60.0);
        // A switch holds only 0 or 1, so 0.7 becomes 1 and is saved that way.
        EXPECT_EQ (xml->getChildByAttribute ("id", "bypass")->getDoubleAttribute ("value"), 1.0);
        EXPECT_FLOAT_EQ (value (p, "freq"), 12000.0f);
        EXPECT_FLOAT_EQ (value (p, "thr"), -60.0f);
    }
}

TEST (ShellState, ValuesThatAreNotFiniteCountAsNone)
{
    // Taken as they stand they would hold the de-esser's glides (silent or not de-essing) and be saved again.
    for (const char* bad : { "nan", "-nan", "inf", "-inf", "1e999", "-1e999" })
    {
        ry::ShellProcessor p;
        set (p, "freq", 3000.0f);
        set (p, "thr", -30.0f);
        set (p, "range", 20.0f);
        // The replacement is case-sensitive and hits each capital X, so no tag or id in these
        // documents may contain one. "1e999" looks like an ordinary number but is too large for a
        // double and reads as infinity.
        restore (p, wrap (juce::String (R"(<RYPLUGIN><PARAM id="freq" value="X"/><PARAM id="thr" value="X"/>)"
                                        R"(<PARAM id="range" value="X"/></RYPLUGIN>)")
                              .replace ("X", bad)));

        EXPECT_EQ (value (p, "freq"), defaultOf ("freq")) << bad; // as a child without a value: the default
        EXPECT_EQ (value (p, "thr"), defaultOf ("thr")) << bad;
        EXPECT_EQ (value (p, "range"), defaultOf ("range")) << bad;
        const auto block = saved (p);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        EXPECT_EQ (xml->getChildByAttribute ("id", "freq")->getDoubleAttribute ("value"), defaultOf ("freq")) << bad;

        // A second child of the same id is read too (the state fuzzer's find).
        restore (p, wrap (juce::String (R"(<RYPLUGIN><PARAM id="thr" value="-20"/><PARAM id="thr" value="X"/>)"
                                        R"(</RYPLUGIN>)")
                              .replace ("X", bad)));
        // Which of the two children wins is left open; the result only has to be usable. The
        // finite check is needed beside the lower bound, because positive infinity would pass that
        // bound.
        EXPECT_TRUE (std::isfinite (value (p, "thr"))) << bad;
        EXPECT_GE (value (p, "thr"), -60.0f) << bad;
    }
}

TEST (ShellState, RefusesNestingDeeperThanItsOwnBeforeParsing)
{
    // The framework's parser nests one call per level and overflows a 1 MB stack at a few thousand. What is measured
    // must be what that parser would nest, whatever quotes, stray characters or entities try.
    const std::string param = R"(<PARAM id="freq" value="9000"/>)";
    // The root counts as one level, so n nested elements inside it make n + 1. The parameter comes
    // first, so a document read even in part would show as 9000.
    const auto inRoot = [&] (const std::string& inner) { return "<RYPLUGIN>" + param + inner + "</RYPLUGIN>"; };
    const auto repeated = [] (const std::string& s, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const int deep = 20000;
    struct Case
    {
        std::string text;
        bool accepted;
        const char* what;
    };
    // The limit is sixteen levels: fifteen nested elements plus the root pass, sixteen plus the
    // root don't. Siblings add no depth, so two hundred of them are accepted. The refused cases
    // after that try to hide the depth, for instance with "/>" or "</x>" inside a quoted value,
    // which a plain search for brackets would take for real closings.
    const Case cases[] {
        { inRoot (repeated ("<x a='1'>", 15) + repeated ("</x>", 15)), true, "sixteen levels" },
        { inRoot (repeated ("<x>", 16) + repeated ("</x>", 16)), false, "seventeen levels" },
        { inRoot (repeated ("<x/>", 100) + repeated ("<x></x>", 100)), true, "many siblings" },
        { inRoot (repeated ("<x>", deep) + repeated ("</x>", deep)), false, "deep" },
        { inRoot (repeated (R"(<x a="/>" b='</x>'>)", deep) + repeated ("</x>", deep)), false, "closings in values" },
        { inRoot (R"(<x a ")" + repeated ("<y>", deep)), false, "a quote where '=' belongs" },
        { inRoot (repeated ("< x\t>", deep)), false, "spaces before the name" },
        { inRoot ("&<x>" + repeated ("<x>", deep) + ";"), false, "elements in an entity's name" },
        { inRoot (R"(<x a="&#1"/>;"/>)"), false, "a malformed numbered character" },
        { R"(<RYPLUGIN ui="&lt;&amp;&QUOT;&#233;&#x41;">)" + param + "</RYPLUGIN>", true, "known entities" },
    };

    for (const auto& c : cases)
    {
        ry::ShellProcessor p;
        // raw is needed here, since wrap would itself parse the deep text. An overflow of the
        // stack would end the whole test program, not just fail this case.
        restoreOnSmallStack (p, raw (c.text));
        EXPECT_EQ (p.restoreCount.load(), c.accepted ? 1 : 0) << c.what;
        EXPECT_FLOAT_EQ (value (p, "freq"), c.accepted ? 9000.0f : defaultOf ("freq")) << c.what;
    }
}

TEST (ShellState, RestoreWorkGrowsWithTheLengthOnly)
{
    // Documents of a few hundred kilobytes, each the worst of its kind for some step of the reading. Work that grew
    // with the square of the length would take minutes here; linear work takes milliseconds.
    const std::string param = R"(<PARAM id="freq" value="9000"/>)";
    const auto repeated = [] (const std::string& s, int n)
    {
        std::string out;
        // Reserving first keeps building the text linear as well.
        out.reserve (s.size() * (size_t) n);
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // Each attribute gets its own name, from a0 to a39999, so none of them can be dismissed as a
    // repeat.
    std::string manyAttributes = "<RYPLUGIN";
    for (int i = 0; i < 40000; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";
    manyAttributes += ">" + param + "</RYPLUGIN>";

    struct Case
    {
        std::string text;
        bool accepted;
        const char* what;
    };
    // Size alone is no reason to refuse: 100,000 entities make 500,000 characters of text and are
    // accepted. The number of elements or attributes is: 100,000 elements are too many, 2,000 are
    // not.
    const Case cases[] {
        { R"(<RYPLUGIN ui=")" + repeated ("&amp;", 100000) + "\">" + param + "</RYPLUGIN>", true, "entities" },
        { "<RYPLUGIN>" + param + repeated ("<x/>", 100000) + "</RYPLUGIN>", false, "more elements than ours" },
        { manyAttributes, false, "more attributes than ours" },
        { R"(<RYPLUGIN ui=")" + repeated ("x", 400000) + "\">" + param + "</RYPLUGIN>", true, "a long text" },
        { "<RYPLUGIN>" + param + repeated ("<x a='1'/>", 2000) + "</RYPLUGIN>", true, "a few thousand names" },
    };
    for (const auto& c : cases)
        rytest::finishesWithin (10.0, c.what,
                                [&]
                                {
                                    ry::ShellProcessor p;
                                    restore (p, raw (c.text));
                                    EXPECT_EQ (p.restoreCount.load(), c.accepted ? 1 : 0) << c.what;
                                });
}

TEST (ShellState, CutsTheFaceTextToItsLimit)
{
    ry::ShellProcessor p;
    // The letter takes two bytes in UTF-8, so this text has 9000 characters in 18000 bytes. The
    // limit counts characters: 8000 remain, where a cut at 8000 bytes would leave 4000.
    const auto longText = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 9000);
    auto doc = juce::ValueTree ("RYPLUGIN");
    doc.setProperty ("ui", longText, nullptr);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*doc.createXml(), block);
    restore (p, block);

    EXPECT_EQ (p.uiText.length(), 8000);
}

TEST (ShellState, IgnoresBadBytes)
{
    const auto good = []
    {
        ry::ShellProcessor donor;
        set (donor, "freq", 6500.0f); // the value every accepted case below restores
        return saved (donor);
    }();
    // Bytes 4 to 7 hold the text length. The claim is far larger than the block, but the text
    // itself is whole, so the block must be accepted and read no further than its real end.
    auto truncatedLength = good;
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (truncatedLength.getData()) + 4) = 0x7fffffff;

    // The mark 0x21324356 in little-endian order, then a length of zero and the closing zero: a
    // correct frame with no document in it.
    const char nineBytes[] { 0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0, 0 };
    struct Case
    {
        juce::MemoryBlock bytes;
        bool accepted;
        const char* what;
    };
    // The half block also claims more than it holds, but here the text breaks off, so it is
    // refused. The document with a comment is well-formed XML and is refused nonetheless.
    const Case cases[] {
        { juce::MemoryBlock(), false, "empty" },
        { juce::MemoryBlock (nineBytes, sizeof (nineBytes)), false, "length zero" },
        { juce::MemoryBlock ("XXXXXXXXXXXXXXXXXXXX", 20), false, "wrong magic" },
        { wrap ("<OTHER/>"), false, "other root" },
        { juce::MemoryBlock (good.getData(), good.getSize() / 2), false, "cut in half" },
        { truncatedLength, true, "length beyond the data" },
        { raw ("<?xml version=\"1.0\"?> <RYPLUGIN><PARAM id=\"freq\" value=\"\xdf"), false, "cut in a character" },
        { raw ("<?xml version=\"1.0\"?> <RYPLUGIN><PARAO \"?> <?> <RY-8\"?> <?>> <?>/><P/a"), false,
          "stray instructions" },
        { raw ("<RYPLUGIN><!-- note --><PARAM id=\"freq\" value=\"9000\"/></RYPLUGIN>"), false, "a comment" },
        { raw ("<?xml version=\"1.0\"?> <RYPLUGIN><PARAM id=\"freq\" value=\"6500\"/></RYPLUGIN>"), true, "plain" },
    };

    for (const auto& c : cases)
    {
        ry::ShellProcessor p;
        // 3000 appears in none of the documents, so a refused block that had changed the parameter
        // on its way would be noticed.
        set (p, "freq", 3000.0f);
        restore (p, c.bytes);
        EXPECT_EQ (p.restoreCount.load(), c.accepted ? 1 : 0) << c.what;
        EXPECT_FLOAT_EQ (value (p, "freq"), c.accepted ? 6500.0f : 3000.0f) << c.what;
    }
}
