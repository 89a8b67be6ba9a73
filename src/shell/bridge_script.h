// The script interface injected into our pages before their own scripts:
// `window.__PELLIX__` with invoke() and the current window's position
// operations, plus the link handling of the opener, whose schemes come from
// the one URL policy (core/url_policy.h).
#pragma once

#include <string>

#include "core/url_policy.h"

namespace pellix::shell {

inline std::string bridge_script(const std::string& token) {
  static const char* const kTemplate = R"JS((() => {
  "use strict";
  const handler = window.webkit.messageHandlers.pellix;
  const TOKEN = "@TOKEN@";
  // Requests travel as JSON text; answers come back as JSON text, errors as
  // an Error whose message is the host's plain text.
  const send = (message) => {
    message.token = TOKEN;
    return handler.postMessage(JSON.stringify(message)).then(
      (text) => JSON.parse(text),
      (error) => { throw (error && typeof error.message === "string") ? error.message : String(error); });
  };
  const api = Object.freeze({
    invoke: (command, args) => send({ op: "invoke", cmd: String(command), args: args === undefined ? {} : args }),
    outerPosition: () => send({ op: "window.outer_position" }),
    scaleFactor: () => send({ op: "window.scale_factor" }),
    setPosition: (x, y) => send({ op: "window.set_position", x, y }),
    call: (op, args) => send(Object.assign({}, args, { op: String(op) })),
  });
  Object.defineProperty(window, "__PELLIX__", { value: api, enumerable: false, configurable: false, writable: false });

  // Web links that ask for a new window (or are Ctrl/Shift-clicked) open in
  // the desktop's browser; everything else is left to the page.
  const SCHEMES = new Set(@SCHEMES@);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
    if (!link) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href, document.baseURI); } catch (_) { return; }
    if (!SCHEMES.has(url.protocol)) return;
    event.preventDefault();
    send({ op: "opener.open_url", url: url.href }).catch(() => {});
  });
})();
)JS";
  std::string script = kTemplate;
  script.replace(script.find("@SCHEMES@"), 9, url_protocols_js());
  script.replace(script.find("@TOKEN@"), 7, token);
  return script;
}

} // namespace pellix::shell
