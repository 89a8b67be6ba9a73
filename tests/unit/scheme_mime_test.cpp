/*
 * Checks the content type mime_type_for gives a path by its extension, and the octet-stream
 * fallback.
 */
#include <gtest/gtest.h>

#include "shell/scheme_mime.h"

using pellix::shell::mime_type_for;

TEST(PageScheme, MimeTypes) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The only dot in /assets.d/README is in the folder's name, so it must not count as an
  // extension.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},  {"/styles.css", "text/css; charset=utf-8"},
      {"/i18n.js", "text/javascript; charset=utf-8"}, {"/assets/logo.png", "image/png"},
      {"/assets/flags/fr.webp", "image/webp"},       {"/assets/flags/nl.svg", "image/svg+xml"},
      {"/assets.d/README", "application/octet-stream"}, {"/noext", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}
