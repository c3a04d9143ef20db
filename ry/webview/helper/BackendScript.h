#pragma once

namespace ryhelper
{

/** Injected at document start into the top frame: the page-side bridge object window.__JUCE__.backend.

    Page to component: emitEvent posts the JSON text of [eventId, object] to the "ryview" script message handler.
    Component to page: the helper calls the hidden, non-enumerable __dispatch (eventId, object) with an object literal;
    a call arriving before this script ran (during a reload) finds no backend and does nothing. A listener that throws
    does not stop the others: its exception is rethrown on its own task so it still reaches the console. */
inline constexpr const char* backendScript = R"js(
(function () {
  'use strict';
  if (window.__JUCE__ && window.__JUCE__.backend) return;
  var port = window.webkit.messageHandlers.ryview;
  var listeners = new Map();
  var nextHandle = 1;

  var backend = {
    emitEvent: function (eventId, object) {
      port.postMessage(JSON.stringify([String(eventId), object === undefined ? null : object]));
    },
    addEventListener: function (eventId, fn) {
      var id = String(eventId);
      var handle = [id, nextHandle++];
      if (!listeners.has(id)) listeners.set(id, new Map());
      listeners.get(id).set(handle[1], fn);
      return handle;
    },
    removeEventListener: function (handle) {
      if (!Array.isArray(handle)) return;
      var forId = listeners.get(handle[0]);
      if (forId) forId.delete(handle[1]);
    }
  };

  Object.defineProperty(backend, '__dispatch', {
    value: function (eventId, object) {
      var forId = listeners.get(eventId);
      if (!forId) return;
      Array.from(forId.values()).forEach(function (fn) {
        try {
          fn(object);
        } catch (e) {
          setTimeout(function () { throw e; });
        }
      });
    }
  });

  window.__JUCE__ = { backend: backend };
})();
)js";

} // namespace ryhelper
