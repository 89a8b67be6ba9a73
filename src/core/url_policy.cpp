/*
 * Judges an address against kUrlSchemes and writes that same table out for JavaScript, so one list
 * serves both. The road picks a strict or a loose scheme test. Nothing is kept between calls.
 */
#include "core/url_policy.h"

#include <algorithm>
#include <cctype>

namespace pellix {

namespace {

constexpr std::size_t kMinCommandBytes = 6;
constexpr std::size_t kMaxCommandBytes = 2048;

bool web_scheme_begins(std::string_view url) {
  return std::ranges::any_of(kUrlSchemes, [url](const UrlScheme& s) {
    return s.web && url.starts_with(s.name) && url.substr(s.name.size()).starts_with("://");
  });
}

bool known_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = url.substr(0, colon);
  return std::ranges::any_of(kUrlSchemes, [scheme](const UrlScheme& s) {
    // Only the address is lowered, so the table's names must stay in lower case; unsigned char
    // keeps tolower defined for bytes above 0x7F.
    return std::ranges::equal(scheme, s.name, [](unsigned char a, unsigned char b) { return std::tolower(a) == b; });
  });
}

} // namespace

UrlVerdict judge_url(std::string_view url, UrlRoad road) {
  if (road == UrlRoad::Command && (url.size() < kMinCommandBytes || url.size() > kMaxCommandBytes))
    return UrlVerdict::BadLength;
  if (!(road == UrlRoad::Command ? web_scheme_begins(url) : known_scheme(url))) return UrlVerdict::BadScheme;
  if (std::ranges::any_of(url, [](unsigned char c) { return c < 0x20 || c == 0x7F; })) return UrlVerdict::BadCharacter;
  return UrlVerdict::Open;
}

std::string url_protocols_js() {
  std::string list = "[";
  for (const auto& s : kUrlSchemes) {
    if (list.size() > 1) list += ", ";
    list += '"';
    list += s.name;
    list += ":\"";
  }
  return list + "]";
}

} // namespace pellix
