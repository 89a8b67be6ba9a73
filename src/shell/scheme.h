// Serves the compiled-in page files on our own URI scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace pellix::shell {

// Registers `scheme` (secure, CORS-enabled) on the context; requests for
// <scheme>://localhost/<path> are answered from <resource_root>/<path>, and
// anything else with 404.
void register_page_scheme(WebKitWebContext* context, const std::string& scheme, const std::string& resource_root);

} // namespace pellix::shell
