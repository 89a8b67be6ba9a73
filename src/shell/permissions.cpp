/*
 * Two checks on plain strings, without state: whether an address has a scheme that may be opened,
 * and which MIME type a path's extension gets.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace pellix::shell {

bool opener_accepts(std::string_view url) {
  // The desktop's opener takes a C string: nothing of the address may hide
  // after a NUL, a line end or another control character.
  if (std::ranges::any_of(url, [](unsigned char c) { return c < 0x20 || c == 0x7F; })) return false;
  auto colon = url.find(':');
  // An address with no colon, or with nothing before it, has no scheme and is refused.
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme(url.substr(0, colon));
  // Schemes are case-insensitive, so "HTTPS:" passes as "https:".
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

std::string_view mime_type_for(std::string_view path) {
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "v1.2/readme" has no extension and gets
  // the generic type at the end.
  std::string_view ext = (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
                             ? std::string_view()
                             : path.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "webp") return "image/webp";
  return "application/octet-stream";
}

} // namespace pellix::shell
