/*
 * Checks two pure lookups through tables of cases: which addresses the opener accepts, and which
 * MIME type a path is served with.
 */
#include <gtest/gtest.h>

#include "shell/permissions.h"

using pellix::shell::mime_type_for;
using pellix::shell::opener_accepts;

TEST(Permissions, OpenerSchemes) {
  struct Case {
    const char* url;
    bool accepted;
  };
  // The scheme decides, in either case of letters, and an address without one is refused. A
  // control character refuses the address even under an accepted scheme.
  const Case cases[] = {
      {"https://example.org", true}, {"http://x", true},           {"HTTPS://EXAMPLE.ORG", true},
      {"mailto:a@b.c", true},        {"tel:+33123", true},         {"file:///etc/passwd", false},
      {"javascript:alert(1)", false}, {"ftp://x", false},          {"example.org", false},
      {":nothing", false},           {"", false},                  {"data:text/html,x", false},
      {"https://a.example/\nb", false}, {"https://a.example/\tb", false}, {"https://a.example/\x7f", false},
      {"https://a.example/\rb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_accepts(c.url), c.accepted) << c.url;
  // The length is given, 18 + 1 + 18 = 37, because a view made from the bare literal would end at
  // the NUL and hold only the acceptable first part.
  EXPECT_FALSE(opener_accepts(std::string_view("https://a.example/\0file:///etc/passwd", 37)));
}

TEST(Permissions, MimeTypes) {
  struct Case {
    const char* path;
    const char* type;
  };
  // Only a dot in the last path component counts: "/assets.d/README" has one in its directory and
  // still gets the fallback type.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},  {"/styles.css", "text/css; charset=utf-8"},
      {"/i18n.js", "text/javascript; charset=utf-8"}, {"/assets/logo.png", "image/png"},
      {"/assets/flags/fr.webp", "image/webp"},       {"/assets/flags/nl.svg", "image/svg+xml"},
      {"/assets.d/README", "application/octet-stream"}, {"/noext", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}
