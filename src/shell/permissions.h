// What the program's own pages may ask of the shell through the script
// interface. Kept free of GTK so that it is tested without a display.
#pragma once

#include <string_view>

namespace pellix::shell {

// True when a page of our own origin may call this operation. Everything
// not listed (resizing, showing, hiding or focusing a window, changing its
// decorations, creating windows or views...) is refused.
bool page_may(std::string_view operation);

// Schemes the opener service hands to the desktop; others (file: above all)
// are refused.
bool opener_accepts(std::string_view url);

// MIME type of a served page file, by its extension; text types carry
// their charset.
std::string_view mime_type_for(std::string_view path);

} // namespace pellix::shell
