/*
 * Finds where the loaded plug-in's code lies in memory. loadedFrom() walks the objects the dynamic
 * linker has mapped and keeps those inside the bundle with their load base and executable
 * segments; functions() then reads each file from disk and adds that base to the addresses in its
 * symbol table. The file on disk must therefore still be the one that was loaded.
 */
#include "PluginBinaries.h"

#include <elf.h>
#include <link.h>

namespace
{
// The pointer aims into the image, so it lasts only as long as the block does; null stands for a
// structure that would run past the end, and callers test for it.
template <typename T>
const T* at (const juce::MemoryBlock& image, std::uint64_t offset)
{
    if (offset + sizeof (T) > image.getSize())
        return nullptr;

    return reinterpret_cast<const T*> (static_cast<const char*> (image.getData()) + offset);
}

const Elf64_Shdr* section (const juce::MemoryBlock& image, const Elf64_Ehdr& header, std::uint64_t index)
{
    return at<Elf64_Shdr> (image, header.e_shoff + index * header.e_shentsize);
}

std::vector<probe::CodeRange> symbolRanges (const juce::File& object, std::uintptr_t base, const char* name)
{
    juce::MemoryBlock image;
    std::vector<probe::CodeRange> ranges;
    const auto* header = object.loadFileAsData (image) ? at<Elf64_Ehdr> (image, 0) : nullptr;

    // An unreadable, non-ELF or 32-bit file yields no ranges, just like a file without a match.
    if (header == nullptr || std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0
        || header->e_ident[EI_CLASS] != ELFCLASS64)
        return ranges;

    const auto nameLength = std::strlen (name);

    for (std::uint64_t s = 0; s < header->e_shnum; ++s)
    {
        const auto* symtab = section (image, *header, s);

        if (symtab == nullptr || symtab->sh_type != SHT_SYMTAB || symtab->sh_entsize == 0)
            continue;

        // sh_link of a symbol table holds the section index of the string table with its names.
        const auto* strtab = section (image, *header, symtab->sh_link);

        for (std::uint64_t i = 0; strtab != nullptr && i < symtab->sh_size / symtab->sh_entsize; ++i)
        {
            const auto* sym = at<Elf64_Sym> (image, symtab->sh_offset + i * symtab->sh_entsize);

            if (sym == nullptr || ELF64_ST_TYPE (sym->st_info) != STT_FUNC || sym->st_size == 0
                || sym->st_name + nameLength >= strtab->sh_size)
                continue;

            const auto* symbolName = static_cast<const char*> (image.getData()) + strtab->sh_offset + sym->st_name;
            const char next = symbolName[nameLength];

            // A longer name that merely begins the same is refused: for foo, both foo and foo.cold
            // match but foobar does not. The end address is one past the function's last byte.
            if (std::strncmp (symbolName, name, nameLength) == 0 && (next == 0 || next == '.'))
                ranges.push_back ({ base + sym->st_value, base + sym->st_value + sym->st_size });
        }
    }

    return ranges;
}
} // namespace

PluginBinaries PluginBinaries::loadedFrom (const juce::File& bundle)
{
    PluginBinaries result;
    std::vector<Object> loaded;

    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* out)
        {
            // The main program comes with an empty name and is skipped here; returning 0 keeps the
            // walk going.
            if (info->dlpi_name == nullptr || info->dlpi_name[0] != '/')
                return 0;

            Object object { juce::File (info->dlpi_name), info->dlpi_addr, {} };

            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];

                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                    object.code.push_back (
                        { info->dlpi_addr + segment.p_vaddr, info->dlpi_addr + segment.p_vaddr + segment.p_memsz });
            }

            static_cast<std::vector<Object>*> (out)->push_back (std::move (object));
            return 0;
        },
        &loaded);

    // Links are resolved on both sides, so a bundle reached through a symlink still matches.
    for (const auto& object : loaded)
        if (object.file.getLinkedTarget().isAChildOf (bundle.getLinkedTarget()))
            result.objects.push_back (object);

    return result;
}

juce::StringArray PluginBinaries::paths() const
{
    juce::StringArray result;

    for (const auto& object : objects)
        result.add (object.file.getFullPathName());

    return result;
}

std::vector<probe::CodeRange> PluginBinaries::functions (const char* mangledName) const
{
    std::vector<probe::CodeRange> ranges;

    for (const auto& object : objects)
    {
        const auto found = symbolRanges (object.file, object.base, mangledName);
        ranges.insert (ranges.end(), found.begin(), found.end());
    }

    return ranges;
}

std::vector<probe::CodeRange> PluginBinaries::code() const
{
    std::vector<probe::CodeRange> ranges;

    for (const auto& object : objects)
        ranges.insert (ranges.end(), object.code.begin(), object.code.end());

    return ranges;
}
