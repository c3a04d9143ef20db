#include "InnerState.h"

#include <cmath>

namespace
{
constexpr std::uint8_t magic[] { 'V', 'C', '2', '!' }; // the framework's binary wrapper around XML

std::unique_ptr<juce::XmlElement> fromWrappedBytes (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();

    for (size_t i = 0; i + sizeof (magic) <= size; ++i)
        if (std::memcmp (data + i, magic, sizeof (magic)) == 0)
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (data + i, (int) (size - i)))
                if (xml->hasTagName ("RYPLUGIN"))
                    return xml;

    return nullptr;
}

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
    const auto key = juce::String (ZUZOV_LV2_URI) + ":StateString";
    const auto afterKey = turtle.fromFirstOccurrenceOf (key, false, false);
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

float paramValue (const juce::XmlElement& state, const juce::String& id)
{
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

    for (int i = 0; i < HostParameters::count; ++i)
    {
        const auto id = HostParameters::specs()[(size_t) i].id;
        const float got = paramValue (*inner, id);

        if (! HostParameters::samePlain (i, got, expected[(size_t) i]))
            found.add (juce::String (id) + " is " + juce::String (got) + " in the plug-in, expected "
                       + juce::String (expected[(size_t) i]));
    }

    return found.joinIntoString ("; ");
}
} // namespace InnerState
