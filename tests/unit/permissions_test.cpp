#include <gtest/gtest.h>

#include "shell/permissions.h"

using pellix::shell::mime_type_for;
using pellix::shell::opener_accepts;
using pellix::shell::page_may;

TEST(Permissions, PagesGetExactlyTheirSet) {
  for (const char* allowed : {"invoke", "window.outer_position", "window.scale_factor", "window.set_position",
                              "window.is_always_on_top", "window.set_always_on_top", "window.minimize",
                              "window.close", "window.center", "window.start_dragging", "opener.open_url",
                              "app.version", "tray.set_tooltip", "resources.close"})
    EXPECT_TRUE(page_may(allowed)) << allowed;
  for (const char* refused : {"window.set_size", "window.show", "window.hide", "window.set_focus",
                              "window.set_resizable", "window.set_decorations", "window.set_skip_taskbar",
                              "window.create", "webview.create", "webview.set_size", "Invoke", "invoke ", "",
                              "window.", "opener.open_path", "fs.read_file", "shell.execute"})
    EXPECT_FALSE(page_may(refused)) << refused;
}

TEST(Permissions, OpenerSchemes) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://example.org", true}, {"http://x", true},           {"HTTPS://EXAMPLE.ORG", true},
      {"mailto:a@b.c", true},        {"tel:+33123", true},         {"file:///etc/passwd", false},
      {"javascript:alert(1)", false}, {"ftp://x", false},          {"example.org", false},
      {":nothing", false},           {"", false},                  {"data:text/html,x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_accepts(c.url), c.accepted) << c.url;
}

TEST(Permissions, MimeTypes) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},  {"/styles.css", "text/css; charset=utf-8"},
      {"/i18n.js", "text/javascript; charset=utf-8"}, {"/assets/logo.png", "image/png"},
      {"/assets/flags/fr.webp", "image/webp"},       {"/assets/flags/nl.svg", "image/svg+xml"},
      {"/assets.d/README", "application/octet-stream"}, {"/noext", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
}
