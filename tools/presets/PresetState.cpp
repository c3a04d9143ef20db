/*
 * Separates a saved state into the document at its start and the bytes after it, turns the
 * document into a preset, and joins the two again. Each failure returns an empty block with the
 * reason in error.
 */
#include "PresetState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "ry/shell/PresetState.h"

namespace zuzov::presets
{
juce::MemoryBlock presetFromSavedState (const juce::MemoryBlock& saved, const juce::String& name, juce::String& error)
{
    // The document's own header says where it ends: magic, length, the text, one zero byte.
    constexpr juce::uint32 stateMagic = 0x21324356;
    const auto* bytes = static_cast<const char*> (saved.getData());
    const auto size = saved.getSize();
    const auto length = size >= 9 ? (size_t) juce::ByteOrder::littleEndianInt (bytes + 4) : 0;

    // The size test comes first because it guards the read of the magic. A length of 100 needs at
    // least 109 bytes.
    if (size < 9 || juce::ByteOrder::littleEndianInt (bytes) != stateMagic || length == 0 || length + 9 > size)
    {
        error = "the plug-in's saved state does not start with its own document (" + juce::String (size) + " bytes)";
        return {};
    }

    const auto documentSize = length + 9;
    auto xml = juce::AudioProcessor::getXmlFromBinary (bytes, (int) documentSize);
    if (xml == nullptr || xml->getNumChildElements() == 0)
    {
        error = "the plug-in's saved document does not parse, or holds no parameters";
        return {};
    }

    ry::presetState::makePreset (*xml, name);
    juce::MemoryBlock preset;
    juce::AudioProcessor::copyXmlToBinary (*xml, preset);
    // The new document may differ in length, so the tail is cut at the old document's end.
    preset.append (bytes + documentSize, size - documentSize);
    return preset;
}
} // namespace zuzov::presets
