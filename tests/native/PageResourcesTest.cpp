/*
 * Tests the provider that turns a page's request path into an embedded file's bytes and MIME type.
 * Requests run against the plugin's real description where the actual files matter, and against a
 * three-entry fake table for duplicates, upper-case endings and an empty table. Its two steps,
 * cutting a path down to a file name and choosing a type from the ending, are also tested alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ry/shell/PageResources.h"

namespace
{
std::string text (const ry::WebView::Resource& r)
{
    // The length is given explicitly, so zero bytes inside a font do not cut the string short.
    return { reinterpret_cast<const char*> (r.data.data()), r.data.size() };
}

std::string embedded (const ry::Config& cfg, const char* fileName)
{
    // getResource wants the resource name, so the file name is first matched through
    // getResourceFilename. The first match wins, and an unknown file gives an empty string.
    for (int i = 0; i < cfg.resourceCount; ++i)
        if (std::strcmp (cfg.getResourceFilename (cfg.resourceNames[i]), fileName) == 0)
        {
            int size = 0;
            const char* bytes = cfg.getResource (cfg.resourceNames[i], size);
            return { bytes, (size_t) size };
        }
    return {};
}

// A small table of our own, for what the real one cannot show: duplicates, upper-case endings, an empty table.
const char* fakeNames[] { "APP_JS", "first_txt", "second_txt" };
// Parallel by position to fakeNames and fakeData: same.txt belongs to both first_txt and
// second_txt.
const char* fakeFiles[] { "APP.JS", "same.txt", "same.txt" };
const char* fakeData[] { "app", "first", "second" };

const char* fakeResource (const char* name, int& size)
{
    // Searches all three entries whatever resourceCount says, so with a count of 0 it is the
    // provider that has to respect the count.
    for (int i = 0; i < 3; ++i)
        if (std::strcmp (name, fakeNames[i]) == 0)
        {
            size = (int) std::strlen (fakeData[i]);
            return fakeData[i];
        }
    size = 0;
    return nullptr;
}

const char* fakeFilename (const char* name)
{
    for (int i = 0; i < 3; ++i)
        if (std::strcmp (name, fakeNames[i]) == 0)
            return fakeFiles[i];
    return nullptr;
}

ry::Config fakeTable (int count)
{
    ry::Config cfg;
    cfg.resourceNames = fakeNames;
    cfg.resourceCount = count;
    cfg.getResource = fakeResource;
    cfg.getResourceFilename = fakeFilename;
    return cfg;
}
} // namespace

TEST (PageResources, ServesEmbeddedFilesByNameWithTheirType)
{
    const auto cfg = ry::describePlugin();
    const ry::PageResources provider (cfg);
    const std::tuple<const char*, const char*, const char*> cases[] {
        { "/", "index.html", "text/html" },
        { "", "index.html", "text/html" },
        { "/index.html?v=3", "index.html", "text/html" },
        { "/fonts/Montserrat-n400.woff2", "Montserrat-n400.woff2", "font/woff2" },
        { "/deep/er/ry-lite.css", "ry-lite.css", "text/css" },
        { "ry-host.js", "ry-host.js", "text/javascript" },
    };
    for (const auto& [path, file, mime] : cases)
    {
        const auto answer = provider (path);
        ASSERT_TRUE (answer.has_value()) << path;
        EXPECT_EQ (answer->mimeType, mime) << path;
        EXPECT_EQ (text (*answer), embedded (cfg, file)) << path;
        // Without this, a file missing from the table could pass the comparison above as two empty
        // strings.
        EXPECT_FALSE (answer->data.empty()) << path;
    }
}

TEST (PageResources, UnknownNamesGetNothing)
{
    const ry::PageResources provider (ry::describePlugin());
    // Names match exactly, case included. Dropping the query does not loosen that: /Index.html?v=3
    // becomes Index.html, which is still not index.html.
    for (const char* path : { "/INDEX.HTML", "/missing.js", "/index.htm", "/Index.html?v=3" })
        EXPECT_FALSE (provider (path).has_value()) << path;
}

TEST (PageResources, FileNameIsTheLastPathPartWithoutTheQuery)
{
    // The query has to go before the last slash is looked for: in /x.js?next=/y.js that slash lies
    // in the query, and cutting there first would give y.js. A path that ends in a slash leaves no
    // name and falls back to index.html.
    const std::pair<const char*, const char*> cases[] {
        { "/a/b/c.css", "c.css" }, { "c.css", "c.css" },           { "/x.js?v=1&w=2", "x.js" },
        { "/", "index.html" },     { "/x.js?next=/y.js", "x.js" }, { "/folder/", "index.html" },
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ (ry::PageResources::fileNameOf (path), name) << path;
}

TEST (PageResources, MimeTypeFollowsTheEndingWhateverItsCase)
{
    // The ending must match whole, so jsx is not taken for js, and a name without a dot, such as
    // html, has no ending at all.
    const std::pair<const char*, const char*> cases[] {
        { "a.html", "text/html" },
        { "a.HTML", "text/html" },
        { "a.css", "text/css" },
        { "a.js", "text/javascript" },
        { "A.JS", "text/javascript" },
        { "a.woff2", "font/woff2" },
        { "a.png", "image/png" },
        { "a.svg", "image/svg+xml" },
        { "a.jpg", "image/jpeg" },
        { "a.json", "application/json" },
        { "a.woff", "application/octet-stream" },
        { "a.jsx", "application/octet-stream" },
        { "html", "application/octet-stream" },
        { "", "application/octet-stream" },
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ (ry::PageResources::mimeTypeOf (name), mime) << name;
}

TEST (PageResources, FirstEntryWinsAndAnEmptyTableServesNothing)
{
    const ry::PageResources provider (fakeTable (3));
    EXPECT_EQ (text (*provider ("/same.txt")), "first");
    // Case is ignored for the type but not for the lookup: APP.JS is found and typed as
    // JavaScript, while app.js finds nothing.
    EXPECT_EQ (provider ("/APP.JS")->mimeType, "text/javascript");
    EXPECT_FALSE (provider ("/app.js").has_value());

    EXPECT_FALSE (ry::PageResources (fakeTable (0)) ("/same.txt").has_value());
    EXPECT_FALSE (ry::PageResources (ry::Config {}) ("/").has_value());
}
