// Drawing images from files that anyone may have put where an icon is looked
// up (an entry's Icon key, an icon theme in the user's data folder): read
// through the capped reader, refused before decoding when too large in bytes
// or in pixels, and drawn at the size asked. No display needed, so it runs
// off the main thread and in the unit tests.
#pragma once

#include <string>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/result.h"
#include "core/glib_ptr.h"

namespace pellix::shell {

// Far above any real icon; a file beyond them gives the generic icon.
inline constexpr long kMaxIconFileBytes = 4 << 20;
// An SVG's cost is its drawing, not its pixels: a few hundred KiB already
// make a slow one. Counted after decompression for .svgz.
inline constexpr long kMaxSvgIconBytes = 1 << 20;
// Each side of a raster image as stored in its file, checked from its
// header before anything is decoded (2048² RGBA is 16 MiB).
inline constexpr int kMaxIconSide = 2048;

// The image of the file at `path`, scaled to fit `pixels` square (aspect
// kept), as PNG bytes; an error text for anything that is not a regular,
// small enough PNG, JPEG, GIF, BMP, ICO, XPM or SVG file.
Result<std::string> icon_png_from_file(const std::string& path, int pixels);

// The same from the file's bytes.
Result<std::string> icon_png_from_bytes(std::string_view bytes, int pixels);

// An image whose type is known ("png"), without guessing it from the
// content: guessing needs the shared MIME database, which a session may
// not offer (XDG_DATA_DIRS without /usr/share).
Result<RefPtr<GdkPixbuf>> image_of_type(std::string_view bytes, const char* type);

} // namespace pellix::shell
