/*
 * Converts between the bytes of a .vstpreset and its class id and chunks. Reading follows the
 * header's offset to the chunk list, copies the chunks it knows, and fills in the class id last,
 * so that field alone tells the caller whether it worked. Writing derives every offset from the
 * chunk sizes.
 */
#include "VstPresetFile.h"

namespace zuzov::presets
{
namespace
{
// These are 48 bytes, with the class id at 8 and the list's offset at 40.
constexpr int headerSize = 4 + 4 + 32 + 8;
constexpr int listEntrySize = 4 + 8 + 8;
} // namespace

VstPresetFile VstPresetFile::read (const juce::MemoryBlock& bytes)
{
    VstPresetFile file;
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto size = (juce::int64) bytes.getSize();
    if (size < headerSize || std::memcmp (data, "VST3", 4) != 0)
        return file;

    const auto listAt = (juce::int64) juce::ByteOrder::littleEndianInt64 (data + 40);
    if (listAt < headerSize || listAt + 8 > size || std::memcmp (data + listAt, "List", 4) != 0)
        return file;

    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (data + listAt + 4);
    // A count larger than the bytes can hold ends the loop early, and the entries already read are
    // kept.
    for (juce::int64 i = 0; i < count && listAt + 8 + (i + 1) * listEntrySize <= size; ++i)
    {
        const auto* entry = data + listAt + 8 + i * listEntrySize;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);
        // One entry pointing outside the space between header and list discards the chunks already
        // read as well.
        if (offset < headerSize || length < 0 || offset + length > listAt)
            return {};

        const juce::MemoryBlock chunk (data + offset, (size_t) length);
        if (std::memcmp (entry, "Comp", 4) == 0)
            file.component = chunk;
        else if (std::memcmp (entry, "Cont", 4) == 0)
            file.controller = chunk;
    }

    if (! file.component.isEmpty())
        file.classId = juce::String (data + 8, 32);
    return file;
}

juce::MemoryBlock VstPresetFile::write() const
{
    jassert (classId.length() == 32);
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    // With a component of 100 bytes and a controller of 20, the list starts at 168.
    const auto listAt = (juce::int64) (headerSize + component.getSize() + controller.getSize());

    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (listAt);
    out << component << controller;

    // An empty controller chunk is left out of the list: a chunk of no bytes says nothing to a host.
    const bool withController = ! controller.isEmpty();
    out.write ("List", 4);
    out.writeInt (withController ? 2 : 1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 ((juce::int64) component.getSize());
    if (withController)
    {
        out.write ("Cont", 4);
        out.writeInt64 ((juce::int64) (headerSize + component.getSize()));
        out.writeInt64 ((juce::int64) controller.getSize());
    }
    // The stream may have grown the block beyond what was written; flushing trims it to size.
    out.flush();
    return bytes;
}
} // namespace zuzov::presets
