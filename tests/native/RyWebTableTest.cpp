// The embedded page files as the editor reaches them: through the description's four table fields.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>

#include "ry/shell/Config.h"

namespace
{
// Derives the identifier expected for a file: dots become underscores, letters, digits and
// underscores stay, and whatever else is dropped. So "ry-host.js" becomes "ryhost_js" and
// "Italiana-n400.woff2" becomes "Italianan400_woff2".
std::string resourceNameFor (const std::string& fileName)
{
    std::string name;
    for (char c : fileName)
        if (c == '.')
            name += '_';
        else if (std::isalnum ((unsigned char) c) || c == '_')
            name += c;
    return name;
}

// Goes from each table name back to its file name, keeping table order. Each listed name has to
// resolve, since a std::string cannot be built from null.
std::vector<std::string> fileNames (const ry::Config& cfg)
{
    std::vector<std::string> files;
    for (int i = 0; i < cfg.resourceCount; ++i)
        files.emplace_back (cfg.getResourceFilename (cfg.resourceNames[i]));
    return files;
}
} // namespace

TEST (RyWebTable, NamesFollowTheFileNamesInByteOrder)
{
    const auto cfg = ry::describePlugin();
    const auto files = fileNames (cfg);
    ASSERT_EQ ((int) files.size(), cfg.resourceCount);

    for (int i = 0; i < cfg.resourceCount; ++i)
        EXPECT_EQ (cfg.resourceNames[i], resourceNameFor (files[(size_t) i]));
    // Byte order puts capitals before small letters and '-' before '.', so "velloran-worklet.js"
    // comes ahead of "velloran.js".
    EXPECT_TRUE (std::is_sorted (files.begin(), files.end())) << "std::string compares bytes";
    // is_sorted lets equal neighbours pass; the set is what rules out a file listed twice.
    EXPECT_EQ (std::set<std::string> (files.begin(), files.end()).size(), files.size());
}

TEST (RyWebTable, HoldsExactlyTheFacePagesAndFonts)
{
    const auto cfg = ry::describePlugin();
    // Compared whole and in order, so adding, renaming or removing an embedded file means changing
    // this list, and the count below if it differs.
    const std::vector<std::string> expected { "Italiana-n400.woff2",
                                              "Montserrat-n400.woff2",
                                              "Montserrat-n500.woff2",
                                              "Montserrat-n600.woff2",
                                              "full.html",
                                              "index.html",
                                              "ry-host.js",
                                              "ry-lite.css",
                                              "ry-lite.js",
                                              "ry-window.js",
                                              "velloran-audio.js",
                                              "velloran-worklet.js",
                                              "velloran.js",
                                              "zuzov-dsp.js",
                                              "zuzov-face.js",
                                              "zuzov-full.css",
                                              "zuzov-full.js",
                                              "zuzov-lite.css",
                                              "zuzov-lite.js",
                                              "zuzov-reedmere.js",
                                              "zuzov-settings.js" };
    EXPECT_EQ (fileNames (cfg), expected);
    EXPECT_EQ (cfg.resourceCount, 21);
}

TEST (RyWebTable, LookupGivesBytesWithATrailingZeroOrNothing)
{
    const auto cfg = ry::describePlugin();
    for (int i = 0; i < cfg.resourceCount; ++i)
    {
        // Starts at -1 so that a lookup which leaves size unwritten fails the check below.
        int size = -1;
        const char* bytes = cfg.getResource (cfg.resourceNames[i], size);
        ASSERT_NE (bytes, nullptr) << cfg.resourceNames[i];
        EXPECT_GT (size, 0);
        EXPECT_EQ (bytes[size], 0) << "a zero byte follows, not counted";

        if (juce::String (cfg.getResourceFilename (cfg.resourceNames[i])).endsWith (".woff2"))
        {
            // A WOFF2 file starts with these four bytes. The length is given because a font is
            // binary and has no terminator after them.
            EXPECT_EQ (std::string (bytes, 4), "wOF2") << cfg.resourceNames[i];
        }
    }

    // Four kinds of miss: an empty name, a file name with its dot, the wrong case ("index_html" is
    // the real name), and a well-formed name with no file behind it. Each must set size to 0 as
    // well as return null.
    for (const char* unknown : { "", "index.html", "INDEX_HTML", "nothing_js" })
    {
        int size = -1;
        EXPECT_EQ (cfg.getResource (unknown, size), nullptr) << unknown;
        EXPECT_EQ (size, 0) << unknown;
        EXPECT_EQ (cfg.getResourceFilename (unknown), nullptr) << unknown;
    }
    int size = -1;
    // A null name has to be answered as a miss too, with size set to 0.
    EXPECT_EQ (cfg.getResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}
