#pragma once

#include <optional>

#include "ry/shell/Config.h"
#include "ry/webview/WebView.h"

namespace ry
{

/** Serves the face's embedded files to the web view, from the description's file table.

    A request path names a file by what follows its last "/", once any query is dropped: folders are ignored, so "/x.css" and
    "/css/x.css" are the same file, and "/" is the description's index page. Names match exactly (case-sensitively); the first table
    entry with the name answers, with a copy of its bytes and a MIME type chosen by the name's ending. An unknown name
    gets nothing, which the web view answers as not found.

    It keeps a copy of the table's accessors, not the editor, so the web view may call it from any thread. */
class PageResources
{
public:
    explicit PageResources (const Config& cfg);

    std::optional<WebView::Resource> operator() (const juce::String& path) const;

    /** The file name a request path asks for; the bare root asks for `indexPage`. */
    static juce::String fileNameOf (const juce::String& path, const juce::String& indexPage = "index.html");

    /** The MIME type for a file name, by its ending without regard to case; "application/octet-stream" if unknown. */
    static juce::String mimeTypeOf (const juce::String& fileName);

private:
    const char* const* names;
    int count;
    const char* (*getResource) (const char*, int&);
    const char* (*getResourceFilename) (const char*);
    juce::String indexPage;
};

} // namespace ry
