/*
 * Answers a page request by reducing its path to a bare file name, scanning the embedded table for
 * it and copying out the bytes. Construction copies only the table's pointers, so the table and
 * its accessor functions must outlive this object. Calls change no member.
 */
#include "ry/shell/PageResources.h"

namespace ry
{

PageResources::PageResources (const Config& cfg)
    : names (cfg.resourceNames),
      count (cfg.resourceCount),
      getResource (cfg.getResource),
      getResourceFilename (cfg.getResourceFilename),
      indexPage (juce::String::fromUTF8 (cfg.indexPage.c_str()))
{
}

juce::String PageResources::fileNameOf (const juce::String& path, const juce::String& index)
{
    // The query goes first, so a "/" inside it cannot pass for a folder.
    const auto name = path.upToFirstOccurrenceOf ("?", false, false).fromLastOccurrenceOf ("/", false, false);
    // "/css/x.css?v=a/b" gives "x.css"; "/?p=1" and "/css/" leave nothing, so both give the index
    // page.
    return name.isEmpty() ? index : name;
}

juce::String PageResources::mimeTypeOf (const juce::String& fileName)
{
    static const std::pair<const char*, const char*> types[] {
        { ".html", "text/html" },   { ".css", "text/css" },          { ".js", "text/javascript" },
        { ".woff2", "font/woff2" }, { ".png", "image/png" },         { ".svg", "image/svg+xml" },
        { ".jpg", "image/jpeg" },   { ".json", "application/json" },
    };

    // No ending in the table is the tail of another, so their order does not matter.
    for (const auto& [ending, type] : types)
        if (fileName.endsWithIgnoreCase (ending))
            return type;
    return "application/octet-stream";
}

std::optional<WebView::Resource> PageResources::operator() (const juce::String& path) const
{
    // A Config left at its defaults has a null table and accessors, which must not be called.
    if (count < 1 || names == nullptr || getResource == nullptr || getResourceFilename == nullptr)
        return std::nullopt;

    const auto wanted = fileNameOf (path, indexPage);
    for (int i = 0; i < count; ++i)
    {
        const char* fileName = getResourceFilename (names[i]);
        if (fileName == nullptr || wanted != juce::String::fromUTF8 (fileName))
            continue;

        int size = 0;
        const auto* bytes = reinterpret_cast<const std::byte*> (getResource (names[i], size));
        // Keeps the range below empty, whatever size the accessor wrote.
        if (bytes == nullptr)
            size = 0;
        return WebView::Resource { { bytes, bytes + size }, mimeTypeOf (wanted) };
    }
    return std::nullopt;
}

} // namespace ry
