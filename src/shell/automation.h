// Test automation: only when the environment names a socket in
// PELLIX_AUTOMATION_SOCKET does the shell listen there, one JSON request
// per line {"window": label, "script": body of an async function}, and
// answer one JSON line {"ok": value} or {"error": text}. A request
// {"window": label, "state": "visible" | "on_top"} reads the
// window itself instead, what a test checks and no page may ask. Without
// that variable nothing is listening.
#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "core/platform.h"

namespace pellix::shell {

using FindView = std::function<WebKitWebView*(const std::string& label)>;
using FindWindow = std::function<Window*(const std::string& label)>;

// Starts listening when the variable is set; answers false on a failure to
// do so (the caller reports it).
// A file of that name other than a socket nobody listens on any more is
// left alone, and refused.
bool start_automation(FindView find_view, FindWindow find_window, std::string* error);

// Stops listening and removes the socket file, if it is still the one made.
void stop_automation();

} // namespace pellix::shell
