// The types the page scheme (shell/scheme.cpp) serves its files with. Kept
// free of GTK and WebKit so that it is tested without a display.
#pragma once

#include <string_view>

namespace pellix::shell {

// MIME type of a served page file, by its extension; text types carry
// their charset.
std::string_view mime_type_for(std::string_view path);

} // namespace pellix::shell
