#pragma once

// A small site served from memory to the web view under test: a page with a style sheet, a classic script, a module
// script with an import, and nothing at "missing.txt". The page reports what it found in its "ready" event (sent
// after its first frames are drawn), echoes every "ping" as "echo", reports keys as "key" (using ArrowUp itself,
// leaving the others), and counts its launches in local storage.

#include <ry/webview/WebView.h>

#include <map>

namespace webviewtest
{

inline const char* const indexHtml = R"html(<!doctype html>
<html><head><meta charset="utf-8">
<link rel="stylesheet" href="css/app.css?v=1">
<script src="app.js"></script>
<script type="module" src="mod.js"></script>
</head><body><div id="box">ry web view test page</div>
<script>
'use strict';
addEventListener('load', async function () {
  var b = window.__JUCE__.backend;
  var missing = (await fetch('missing.txt')).status;
  var launches = Number(localStorage.getItem('launches') || 0);
  localStorage.setItem('launches', String(launches + 1));
  b.addEventListener('ping', function (o) { b.emitEvent('echo', { got: o, type: typeof o }); });
  b.removeEventListener(b.addEventListener('ping', function () { b.emitEvent('removedListenerCalled', {}); }));
  document.addEventListener('keydown', function (e) {
    if (e.key === 'ArrowUp') e.preventDefault(); // a key the page uses: it must not go on to the window
    b.emitEvent('key', { key: e.key });
  });
  requestAnimationFrame(function () {
    requestAnimationFrame(function () {
      b.emitEvent('ready', {
        css: getComputedStyle(document.getElementById('box')).width,
        script: window.appScript === true,
        module: window.moduleValue,
        missing: missing,
        launches: launches,
        secure: window.isSecureContext,
        width: innerWidth,
        fontPx: parseFloat(getComputedStyle(document.body).fontSize)
      });
    });
  });
});
</script></body></html>
)html";

inline const char* const appCss =
    "html, body { margin: 0; height: 100%; background: #2060c0; }\n#box { width: 123px; }\n";
inline const char* const appJs = "'use strict';\nwindow.appScript = true;\n";
inline const char* const modJs = "import { value } from './dep.js';\nwindow.moduleValue = value;\n";
inline const char* const depJs = "export const value = 7;\n";

/** The page colour, as it shows on screen once the page is drawn. */
inline const juce::Colour pageColour { 0xff2060c0 };

inline ry::WebView::ResourceProvider provider()
{
    return [] (const juce::String& path) -> std::optional<ry::WebView::Resource>
    {
        static const std::map<juce::String, std::pair<const char*, const char*>> files {
            { "index.html", { indexHtml, "text/html" } }, { "app.css", { appCss, "text/css" } },
            { "app.js", { appJs, "text/javascript" } },   { "mod.js", { modJs, "text/javascript" } },
            { "dep.js", { depJs, "text/javascript" } },
        };

        auto name = path.upToFirstOccurrenceOf ("?", false, false).fromLastOccurrenceOf ("/", false, false);
        if (name.isEmpty())
            name = "index.html";

        const auto found = files.find (name);
        if (found == files.end())
            return std::nullopt;

        const auto* text = found->second.first;
        const auto* bytes = reinterpret_cast<const std::byte*> (text);
        return ry::WebView::Resource { { bytes, bytes + std::strlen (text) }, found->second.second };
    };
}

} // namespace webviewtest
