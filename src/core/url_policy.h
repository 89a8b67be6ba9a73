// Which addresses reach the desktop's default handler. Every road there asks
// here: the page's `open_url` command, the links the user clicks (the
// injected click listener and the navigation policy), and the opener
// service itself as the last gate.
#pragma once

#include <string>
#include <string_view>

namespace pellix {

// The schemes the desktop's handler is ever given. `web`: a web address
// ("name://host/..."), the only kind the page may also ask for by command,
// as the addresses it builds itself (searches, its own links) are web
// addresses; a mail or phone address only ever comes from a link the user
// clicked.
struct UrlScheme {
  std::string_view name;
  bool web;
};
inline constexpr UrlScheme kUrlSchemes[] = {
    {"http", true},
    {"https", true},
    {"mailto", false},
    {"tel", false},
};

enum class UrlRoad {
  // An address the page asks for by command, already trimmed: 6 to 2048
  // bytes, beginning with a web scheme's "name://" in lower case.
  Command,
  // A link the user clicked, as the web view parsed it, and whatever the
  // opener service is handed: any scheme of the table, in any case.
  Link,
};

enum class UrlVerdict {
  Open,
  BadLength,
  BadScheme,
  // A control character: the opener takes a C string, so nothing of the
  // address may hide after a NUL or a line end.
  BadCharacter,
};

// Checks in this order: length (Command only), scheme, characters.
UrlVerdict judge_url(std::string_view url, UrlRoad road);

// The table as a JavaScript array of URL protocols (`["http:", ...]`), for
// the click listener injected into the pages.
std::string url_protocols_js();

} // namespace pellix
