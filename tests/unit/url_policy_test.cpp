#include <gtest/gtest.h>

#include <string>

#include "core/url_policy.h"
#include "shell/bridge_script.h"

using pellix::judge_url;
using pellix::UrlRoad;
using pellix::UrlVerdict;

// One policy, two roads: what the page asks for by command (an address it
// built, already trimmed) and what a clicked link or the opener service hands
// to the desktop.
TEST(UrlPolicy, SchemesCaseLengthAndCharactersOnBothRoads) {
  constexpr auto Open = UrlVerdict::Open, Length = UrlVerdict::BadLength, Scheme = UrlVerdict::BadScheme,
                 Character = UrlVerdict::BadCharacter;
  const std::string tail(2048 - 8, 'a');
  struct Case {
    std::string url;
    UrlVerdict command, link;
  };
  const Case cases[] = {
      {"https://example.org/search?q=a%20b", Open, Open},
      {"http://", Open, Open},
      {"https://" + tail, Open, Open},            // 2048 bytes
      {"https://" + tail + "a", Length, Open},    // 2049: the command's bound only
      {"http:", Length, Open},
      {"", Length, Scheme},
      {"http:/", Scheme, Open},
      {"HTTPS://EXAMPLE.ORG", Scheme, Open},      // one asked for by command is lower case
      {"Mailto:a@b.c", Scheme, Open},
      {"mailto:someone@example.org", Scheme, Open}, // mail and phone: clicked links only
      {"tel:+33123456", Scheme, Open},
      {"ftp://example.org", Scheme, Scheme},
      {"javascript:alert(1)", Scheme, Scheme},
      {"JavaScript:alert(1)", Scheme, Scheme},
      {"file:///etc/passwd", Scheme, Scheme},
      {"data:text/html,<b>x</b>", Scheme, Scheme},
      {"pellix://app/index.html", Scheme, Scheme},
      {"httpx://example.org", Scheme, Scheme},
      {"example.org", Scheme, Scheme},
      {"/index.html", Scheme, Scheme},            // relative addresses
      {"//example.org/x", Scheme, Scheme},
      {"abcdef", Scheme, Scheme},
      {":nothing", Scheme, Scheme},
      {" https://example.org", Scheme, Scheme},   // the command trims before asking
      {" http ://x.y", Scheme, Scheme},
      {"https://a.example/\nb", Character, Character},
      {"https://a.example/\tb", Character, Character},
      {"https://a.example/\rb", Character, Character},
      {"https://a.example/\x7f", Character, Character},
      {std::string("https://a.example/\0file:///etc/passwd", 37), Character, Character},
      {"ftp://a.example/\n", Scheme, Scheme},     // the scheme is judged first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_url(c.url, UrlRoad::Command), c.command) << "command: " << c.url.substr(0, 60);
    EXPECT_EQ(judge_url(c.url, UrlRoad::Link), c.link) << "link: " << c.url.substr(0, 60);
  }
}

// The injected click listener hands over exactly the table's schemes.
TEST(UrlPolicy, TheClickListenerTakesItsSchemesFromTheTable) {
  const std::string script = pellix::shell::bridge_script("t0ken");
  const std::string opening = "const SCHEMES = new Set(";
  auto begin = script.find(opening);
  ASSERT_NE(begin, std::string::npos);
  begin += opening.size();
  auto end = script.find(");", begin);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(script.substr(begin, end - begin), R"(["http:", "https:", "mailto:", "tel:"])");
  EXPECT_NE(script.find(R"(const TOKEN = "t0ken";)"), std::string::npos);
}
