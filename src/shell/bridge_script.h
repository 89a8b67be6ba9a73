// The script interface injected into our pages before their own scripts:
// `window.__PELLIX__` with invoke(), the one road to the dispatcher's table
// (commands and the window.* group alike), plus the link handling of the
// opener, whose schemes come from the one URL policy (core/url_policy.h).
#pragma once

#include <string>

#include "core/url_policy.h"

namespace pellix::shell {

// Builds the script by filling two markers in the template. In the page, invoke("x") sends
// {"op":"invoke","cmd":"x","args":{},"token":...} as text, which read_bridge_message checks, so
// `token` must be the very string the host compares with. A click on a link with target "_blank",
// or with Ctrl or Shift held, goes out as open_link when its scheme is listed; a click the page
// has already cancelled is left alone.
inline std::string bridge_script(const std::string& token) {
  static const char* const kTemplate = R"JS((() => {
  "use strict";
  const handler = window.webkit.messageHandlers.pellix;
  const TOKEN = "@TOKEN@";
  // Requests travel as JSON text; answers come back as JSON text, errors as
  // an Error whose message is the JSON text of the host's {code, message},
  // which the page's promise rejects with. WebKit's own refusals (no such
  // handler) keep their text, with the code "no_bridge".
  const failure = (error) => {
    const text = (error && typeof error.message === "string") ? error.message : String(error);
    try {
      const parsed = JSON.parse(text);
      if (parsed && typeof parsed.code === "string" && typeof parsed.message === "string")
        return Object.freeze({ code: parsed.code, message: parsed.message });
    } catch (_) { /* not ours */ }
    return Object.freeze({ code: "no_bridge", message: text });
  };
  const send = (message) => {
    message.token = TOKEN;
    return handler.postMessage(JSON.stringify(message)).then(
      (text) => JSON.parse(text),
      (error) => { throw failure(error); });
  };
  const api = Object.freeze({
    invoke: (command, args) => send({ op: "invoke", cmd: String(command), args: args === undefined ? {} : args }),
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
    api.invoke("open_link", { url: url.href }).catch(() => {});
  });
})();
)JS";
  std::string script = kTemplate;
  // The 9, like the 7 below, is the marker's length, and must change with its name; a marker
  // missing from the template makes replace throw. The inserted text must be an iterable for Set,
  // its entries ending in a colon as url.protocol does.
  script.replace(script.find("@SCHEMES@"), 9, url_protocols_js());
  // Goes unescaped between double quotes in the script, so the token must hold no quote, backslash
  // or line break.
  script.replace(script.find("@TOKEN@"), 7, token);
  return script;
}

} // namespace pellix::shell
