/*
 * Takes the plug-in's own XML state out of the bytes a host saves, swaps in another document, and
 * compares the stored values with expected ones. The format's outer layer is undone first, which
 * leaves a block where the document may have other bytes around it, so it is searched for by its
 * magic. Reading and replacing share these unwrapping steps, and the comparison builds on reading.
 * Failures come back as null, an empty block, NaN or a message.
 */
#include "InnerState.h"

#include <cmath>

namespace
{
constexpr std::uint8_t magic[] { 'V', 'C', '2', '!' }; // the framework's binary wrapper around XML

std::unique_ptr<juce::XmlElement> fromWrappedBytes (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();

    // Adding to i, rather than subtracting from size, keeps the unsigned arithmetic right for
    // blocks shorter than the magic. A match that does not parse, or has another root tag, does
    // not end the search.
    for (size_t i = 0; i + sizeof (magic) <= size; ++i)
        if (std::memcmp (data + i, magic, sizeof (magic)) == 0)
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (data + i, (int) (size - i)))
                if (xml->hasTagName ("RYPLUGIN"))
                    return xml;

    return nullptr;
}

/** Where our document lies in bytes the wrapper framed: its start (at the magic) and its size, or a size of 0. */
std::pair<size_t, size_t> documentIn (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();

    // Nine bytes frame the XML text: four of magic, four of length and a closing zero.
    for (size_t i = 0; i + 9 <= size; ++i)
        if (std::memcmp (data + i, magic, sizeof (magic)) == 0)
        {
            const auto length = (size_t) juce::ByteOrder::littleEndianInt (data + i + 4);
            // The stored length counts the text alone, so a length of 100 means a document of 109
            // bytes. A length that would run past the end of the block is taken as a chance match.
            if (length > 0 && i + length + 9 <= size)
                return { i, length + 9 };
        }

    return { 0, 0 };
}

juce::MemoryBlock withDocument (const juce::MemoryBlock& framed, const juce::XmlElement& state)
{
    const auto [at, size] = documentIn (framed);
    if (size == 0)
        return {};

    // The new document may differ in length, so the block is rebuilt from three parts. With a
    // document of 109 bytes at offset 16 in a block of 130, the first 16 and the last 5 bytes are
    // kept.
    juce::MemoryBlock document;
    juce::AudioProcessor::copyXmlToBinary (state, document);
    juce::MemoryBlock result (framed.getData(), at);
    result.append (document.getData(), document.getSize());
    result.append (static_cast<const char*> (framed.getData()) + at + size, framed.getSize() - at - size);
    return result;
}

// Gives an empty block when the outer XML does not parse or has no IComponent child.
juce::MemoryBlock fromVst3 (const juce::MemoryBlock& hostBytes)
{
    juce::MemoryBlock component;

    if (auto head = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize()))
        if (auto* child = head->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

juce::MemoryBlock fromLv2 (const juce::MemoryBlock& hostBytes)
{
    const auto turtle = hostBytes.toString();
    const auto key = HostParameters::lv2Uri() + ":StateString";
    const auto afterKey = turtle.fromFirstOccurrenceOf (key, false, false);
    // Turtle opens a string with one quote or with three. Trimming the leftover opening quotes
    // handles both, and the text then runs to the next quote.
    const auto literal = afterKey.fromFirstOccurrenceOf ("\"", false, false).trimCharactersAtStart ("\"");

    juce::MemoryBlock inner;
    inner.fromBase64Encoding (literal.upToFirstOccurrenceOf ("\"", false, false));
    return inner;
}
} // namespace

namespace InnerState
{
std::unique_ptr<juce::XmlElement> read (PluginFormatKind format, const juce::MemoryBlock& hostBytes)
{
    return fromWrappedBytes (format == PluginFormatKind::vst3 ? fromVst3 (hostBytes) : fromLv2 (hostBytes));
}

juce::MemoryBlock replaced (PluginFormatKind format, const juce::MemoryBlock& hostBytes, const juce::XmlElement& state)
{
    if (format == PluginFormatKind::vst3)
    {
        auto head = juce::AudioProcessor::getXmlFromBinary (hostBytes.getData(), (int) hostBytes.getSize());
        auto* child = head != nullptr ? head->getChildByName ("IComponent") : nullptr;
        const auto component = withDocument (fromVst3 (hostBytes), state);
        if (child == nullptr || component.isEmpty())
            return {};

        // Any old text left in place would be read together with the new, as getAllSubText() joins
        // all the text in the element.
        child->deleteAllTextElements();
        child->addTextElement (component.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*head, result);
        return result;
    }

    const auto before = fromLv2 (hostBytes);
    const auto after = withDocument (before, state);
    const auto turtle = hostBytes.toString();
    // The swap below works on text, so encoding the decoded bytes again must give exactly what the
    // Turtle holds; otherwise nothing would be replaced and the old state would come back as if it
    // were new.
    if (after.isEmpty() || ! turtle.contains (before.toBase64Encoding()))
        return {};

    const auto text = turtle.replace (before.toBase64Encoding(), after.toBase64Encoding());
    // The UTF-8 byte count leaves out the closing zero, so it is added back only if the host's
    // bytes ended with one.
    const bool terminated = ! hostBytes.isEmpty() && hostBytes[hostBytes.getSize() - 1] == 0;
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() + (terminated ? 1 : 0) };
}

float paramValue (const juce::XmlElement& state, const juce::String& id)
{
    // A PARAM without a value is skipped, since reading the absent attribute would give a
    // plausible 0.
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id && param->hasAttribute ("value"))
            return (float) param->getDoubleAttribute ("value");

    return std::nanf ("");
}

juce::String differences (PluginFormatKind format, const juce::MemoryBlock& hostBytes,
                          const HostParameters::Values& expected)
{
    const auto inner = read (format, hostBytes);

    if (inner == nullptr)
        return "no plug-in state inside the host's state";

    juce::StringArray found;

    for (int i = 0; i < HostParameters::count(); ++i)
    {
        const auto id = HostParameters::specs()[(size_t) i].id;
        // A parameter absent from the state gives NaN, which samePlain() rejects, so it is listed
        // as a difference.
        const float got = paramValue (*inner, id);

        if (! HostParameters::samePlain (i, got, expected[(size_t) i]))
            found.add (juce::String (id) + " is " + juce::String (got) + " in the plug-in, expected "
                       + juce::String (expected[(size_t) i]));
    }

    return found.joinIntoString ("; ");
}
} // namespace InnerState
