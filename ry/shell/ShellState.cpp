// ShellProcessor's saved state: the parameter tree as XML in the framework's binary wrapper, with the face's text,
// the window scale and the engine's own text on the root.

#include "ry/shell/ShellProcessor.h"

#include "ry/shell/PresetState.h"

#include <cmath>
#include <cstring>

namespace ry
{

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356; // "VC2!"

// Our documents are two levels deep (the root and its PARAM children); what a later version may add gets some room.
constexpr int maxStateDepth = 16;

// Our documents name a few dozen elements and attributes. The framework's reader files every name in one sorted table
// and looks each attribute up among its element's others, work that grows with the square of their number: a document
// that names more than this is not one of ours, and is refused before it is parsed.
constexpr int maxStateNames = 4096;

bool isSpace (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace (c);
}

/** A character of a tag or attribute name, as the framework's XML parser takes it. */
bool isNameChar (juce::juce_wchar c)
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    return c >= 160 && juce::CharacterFunctions::isLetterOrDigit (c);
}

template <typename Test>
juce::String::CharPointerType skipWhile (juce::String::CharPointerType p, Test test)
{
    while (! p.isEmpty() && test (*p))
        ++p;
    return p;
}

/** What the framework's parser would build reading a text: how deep it would nest elements (counted up to one beyond
    maxStateDepth) and how many names of elements and attributes it would file. */
struct DocumentShape
{
    int depth = 0;
    int names = 0;

    bool isOurs() const { return depth <= maxStateDepth && names <= maxStateNames; }
};

/** The shape of the text, measured in one pass that stops as soon as the text is known not to be ours. It follows the
    parser's reading of tags and quoted attribute values step by step, so that every element the parser would open is
    counted: an element opens at a tag's '>' and ends at "</" or "/>", and a tag the parser gives up on opens nothing.
    The text holds no comments, instructions or declarations, and no entities that could expand to markup. */
DocumentShape shapeOf (const juce::String& text)
{
    DocumentShape shape;
    int depth = 0;
    auto p = text.getCharPointer();
    while (! p.isEmpty() && shape.isOurs())
    {
        if (p.getAndAdvance() != '<')
            continue;

        if (*p == '/')
        {
            depth = std::max (depth - 1, 0);
            p = skipWhile (p, [] (juce::juce_wchar c) { return c != '>'; });
            continue;
        }

        p = skipWhile (skipWhile (p, isSpace), isNameChar);
        ++shape.names;
        while (shape.isOurs())
        {
            p = skipWhile (p, isSpace);
            const auto c = *p;
            if (c == '/' && p[1] == '>')
            {
                p += 2;
                break;
            }
            if (c == '>')
            {
                ++p;
                shape.depth = std::max (shape.depth, ++depth);
                break;
            }
            if (! isNameChar (c))
                break;

            ++shape.names;
            p = skipWhile (skipWhile (p, isNameChar), isSpace);
            if (p.isEmpty() || p.getAndAdvance() != '=')
                break;
            p = skipWhile (p, isSpace);
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                break;
            p = skipWhile (p + 1, [quote] (juce::juce_wchar q) { return q != quote; });
            if (! p.isEmpty())
                ++p;
        }
    }
    return shape;
}

/** True when every '&' begins one of the five named entities or a well-formed numbered character. */
bool onlyKnownEntities (const juce::String& text)
{
    // One walk with a character pointer: looking each '&' up by index would walk the text from its start every time.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '&')
            continue;

        const juce::String rest (p, 15);
        bool known = false;
        for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            known = known || rest.startsWithIgnoreCase (name);

        if (! known && rest.startsWithChar ('#'))
        {
            const bool hex = rest[1] == 'x' || rest[1] == 'X';
            const auto digits = rest.substring (hex ? 2 : 1)
                                    .initialSectionContainingOnly (hex ? "0123456789abcdefABCDEF" : "0123456789");
            const int longest = hex ? 8 : 12;
            known = digits.isNotEmpty() && digits.length() <= longest && rest[(hex ? 2 : 1) + digits.length()] == ';';
        }
        if (! known)
            return false;
    }
    return true;
}

/** Whether the bytes are UTF-8 in its one shortest form: no overlong sequence, no surrogate, nothing past U+10FFFF.
    The framework's own check lets overlong sequences through, and its strings then count them by one length and
    copy them by another, writing past the end of the copy. */
bool isStrictUtf8 (const unsigned char* bytes, int count)
{
    for (int i = 0; i < count;)
    {
        const unsigned c = bytes[i];
        int extra = 0;
        unsigned low = 0x80, high = 0xbf; // the range the first continuation byte must lie in
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;
        if (extra > 0 && i + extra >= count) // a sequence cut off by the end
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned next = bytes[i + k];
            if (next < (k == 1 ? low : 0x80u) || next > (k == 1 ? high : 0xbfu))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return nullptr;

    const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return nullptr;

    // Text that is not valid UTF-8 is not a document of ours; the XML parser would also read past its end.
    const auto available = (size_t) std::min (length, (juce::int64) sizeInBytes - 8);
    const auto textBytes = (int) strnlen (bytes + 8, available);
    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (bytes + 8), textBytes))
        return nullptr;

    // Our documents hold one declaration and plain elements. The framework's parser can loop for ever on stray
    // processing instructions or declarations further in, so a document that has any is not one of ours.
    const auto text = juce::String::fromUTF8 (bytes + 8, textBytes);
    const auto body = text.startsWith ("<?xml") ? text.fromFirstOccurrenceOf ("?>", false, false) : text;
    if (body.contains ("<?") || body.contains ("<!"))
        return nullptr;

    // The parser reads each level of nesting one call deeper and would overflow the host's stack long before it
    // failed; the text is measured first. The framework's writer names no entities but its own five and numbered
    // characters; any other would let the parser read elements out of an entity's name, beyond the measure.
    if (! onlyKnownEntities (body) || ! shapeOf (body).isOurs())
        return nullptr;

    return juce::parseXML (text);
}
/** A copy of the tree in which each node keeps only the first of any attributes that share a name, as reading a
    property does. The framework keeps both when a document repeats one, and would write the last one back, so a
    restored state would not save as it reads. */
juce::ValueTree rebuilt (const juce::ValueTree& source, const juce::Identifier& type)
{
    juce::ValueTree copy (type);
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        if (! copy.hasProperty (name))
            copy.setProperty (name, source.getProperty (name), nullptr);
    }
    for (const auto& child : source)
        copy.appendChild (rebuilt (child, child.getType()), nullptr);
    return copy;
}
} // namespace

// Each parameter's child is made to hold the value the parameter will really take: the framework would send a
// parameter without a child to its default (an older or partial document should leave it where it is), and it keeps
// a child's raw text even where the parameter holds it to its range, so the next save would not say what is in force.
void ShellProcessor::settleParameters (juce::ValueTree& restored)
{
    for (size_t i = 0; i < cfg.params.size(); ++i)
    {
        const juce::String id (cfg.params[i].id);
        auto* param = state.getParameter (id);
        auto child = restored.getChildWithProperty ("id", id);

        if (! child.isValid())
        {
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", paramRefs[i]->load(), nullptr);
            restored.appendChild (child, nullptr);
            continue;
        }

        // A value that is not finite ("nan", "inf", "1e999") counts as none: it would hold the engine's glides.
        // Every child of the id is settled: the framework reads each of them, so a second one would still count.
        for (auto each : restored)
        {
            if (each.getProperty ("id").toString() != id)
                continue;
            const double given = each.hasProperty ("value") ? (double) each.getProperty ("value") : 0.0;
            const float raw = each.hasProperty ("value") && std::isfinite (given)
                                  ? (float) given
                                  : param->convertFrom0to1 (param->getDefaultValue());
            each.setProperty ("value", param->convertFrom0to1 (param->convertTo0to1 (raw)), nullptr);
        }
    }
}

void ShellProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = state.copyState();

    {
        const juce::ScopedLock lock (uiLock);
        copy.setProperty ("ui", uiText, nullptr);
    }
    if (const double scale = winScale.load(); scale > 0.0)
        copy.setProperty ("winScale", scale, nullptr);
    copy.setProperty ("eng", engine->saveState(), nullptr);

    destData.reset();
    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);
}

void ShellProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseState (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (state.state.getType().toString()))
        return;

    // Rebuilt under our own type, so a root written in another case still restores as the live tree's type.
    auto restored = rebuilt (juce::ValueTree::fromXml (*xml), state.state.getType());

    // A preset holds only what it sets; the rest of the workspace stays as it is (see PresetState.h).
    const bool preset = restored.hasProperty (presetState::attribute);
    restored.removeProperty (presetState::attribute, nullptr);

    if (! preset || restored.hasProperty ("ui"))
    {
        const juce::ScopedLock lock (uiLock);
        uiText = restored.getProperty ("ui").toString().substring (0, maxUiText);
    }
    if (restored.hasProperty ("winScale"))
        winScale.store ((double) restored.getProperty ("winScale"));
    if (! preset || restored.hasProperty ("eng"))
        engine->restoreState (restored.getProperty ("eng").toString());

    settleParameters (restored);
    state.replaceState (restored);
    restoreCount.fetch_add (1);
}

} // namespace ry
