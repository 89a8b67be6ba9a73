#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gio/gdesktopappinfo.h>

#include "commands/commands.h"
#include "fakes.h"
#include "services/app_index.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

const std::filesystem::path kApps = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "apps";

// The fixture entries, read from their files so that no desktop folder of
// the machine (nor GIO's caches of them) plays a part. GIO reads only
// entries whose program exists, so each gets a stub under a temporary @BIN@.
AppCatalog fixture_catalog() {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "bin");
  GList* infos = nullptr;
  for (const auto& file : std::filesystem::directory_iterator(kApps)) {
    std::stringstream text;
    text << std::ifstream(file.path()).rdbuf();
    std::string entry = text.str();
    std::string bin = (dir.path() / "bin").string();
    for (auto at = entry.find("@BIN@"); at != std::string::npos; at = entry.find("@BIN@")) entry.replace(at, 5, bin);
    auto exec = entry.find("Exec=") + 5;
    std::string program = entry.substr(exec, entry.find_first_of(" \n", exec) - exec);
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    auto copy = dir.path() / file.path().filename();
    std::ofstream(copy) << entry;
    if (auto* info = g_desktop_app_info_new_from_filename(copy.c_str())) infos = g_list_prepend(infos, info);
  }
  AppCatalog catalog(shown_entries(infos));
  g_list_free_full(infos, g_object_unref);
  return catalog;
}

std::vector<std::string> ids(const std::vector<AppMatch>& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.push_back(m.id);
  return out;
}

using Ids = std::vector<std::string>;

} // namespace

TEST(AppSearch, Ranking) {
  AppCatalog catalog = fixture_catalog();
  ASSERT_EQ(catalog.size(), 7u) << "every fixture entry but the hidden one";
  struct Case {
    const char* query;
    Ids expected;
  };
  const Case cases[] = {
      // a name's start before a match inside a word; hidden entries never
      {"calc", {"org.example.Calculator.desktop", "org.example.Recalc.desktop"}},
      {"Calculator", {"org.example.Calculator.desktop"}},
      {"math", {"org.example.Calculator.desktop"}},                // keyword
      {"cafe", {"org.example.Cafe.desktop"}},                      // accents
      {"CAFÉ NOIR", {"org.example.Cafe.desktop"}},                 // case, two words
      {"noir", {"org.example.Cafe.desktop"}},                      // a later word of the name
      {"image", {"gimp.desktop"}},                                 // generic name and name
      {"gimp", {"gimp.desktop"}},                                  // program name
      {"web browser", {"firefox-esr.desktop"}},                    // every word must match
      {"firefox-esr", {"firefox-esr.desktop"}},                    // program name with its dash
      {"org.example.cafe", {"org.example.Cafe.desktop"}},          // ID
      {"prompt", {"org.example.Terminal.desktop"}},
      {"מחשבון", {"rtl.desktop"}},                                 // right-to-left text
      {"calc hidden", {}},
      {"c", {}},                                                   // fewer than 2 characters
      {" c\t", {}},
      {"é", {}},
      {"   ", {}},
      {"zzz", {}},
      {"%u", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(catalog.search(c.query)), c.expected) << c.query;
}

TEST(AppSearch, AnswerCarriesNameAndDescription) {
  AppCatalog catalog = fixture_catalog();
  auto calc = catalog.search("calculator");
  ASSERT_EQ(calc.size(), 1u);
  EXPECT_EQ(calc[0].name, "Calculator");
  EXPECT_EQ(calc[0].comment, "Scientific calculator") << "the generic name first";
  auto cafe = catalog.search("cafe");
  ASSERT_EQ(cafe.size(), 1u);
  EXPECT_EQ(cafe[0].comment, "Coffee timer") << "else the comment";
  EXPECT_EQ(matches_to_json(cafe), Json::parse(R"([{"id":"org.example.Cafe.desktop","name":"Café Noir","comment":"Coffee timer"}])"));
}

TEST(AppSearch, OddQueries) {
  AppCatalog catalog = fixture_catalog();
  // Cut to 256 bytes on a character boundary: the tail never matches.
  std::string long_query = std::string(255, 'x') + "é" + "calc";
  EXPECT_TRUE(catalog.search(long_query).empty());
  EXPECT_EQ(ids(catalog.search(std::string(300, ' ') + "calc")), Ids{}) << "spaces count towards the 256 bytes";
  EXPECT_EQ(ids(catalog.search(" calc ")).size(), 2u);
  EXPECT_TRUE(catalog.search("\xff\xfe\xc3").empty());
  EXPECT_EQ(ids(catalog.search("ca\xcc\x81" "fe")), Ids{"org.example.Cafe.desktop"}) << "a combining accent";
  EXPECT_TRUE(catalog.search("!!??").empty());
}

TEST(AppSearch, AtMostEightBestFirst) {
  std::vector<AppEntry> entries;
  auto entry = [](std::string id, std::string name, std::string program) {
    AppEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.program = std::move(program);
    return e;
  };
  for (int i = 0; i < 20; ++i) entries.push_back(entry("app" + std::to_string(i) + ".desktop", "Tool " + std::to_string(i), "t"));
  entries.push_back(entry("toolbox.desktop", "Toolbox", "tb"));
  AppCatalog catalog(std::move(entries));
  auto found = catalog.search("tool");
  ASSERT_EQ(found.size(), kMaxAppMatches);
  EXPECT_EQ(found[0].id, "app0.desktop") << "shorter names first among equals";
  EXPECT_EQ(catalog.search("toolbox").at(0).id, "toolbox.desktop");
}

TEST(AppSearch, CommandAnswersFromTheIndex) {
  AppIndex index(std::make_shared<DesktopEntries>());
  Dispatcher d;
  register_app_search_commands(d, index);
  FakeApp app;
  std::optional<Answer> answer;
  d.dispatch("search_apps", {{"query", "x"}}, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(**answer, Json::array());
  EXPECT_EQ(app.tasks_.runs, 1) << "searches run off the main thread";
  d.dispatch("search_apps", {{"query", 3}}, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error().code, ErrorCode::BadArgument);
  EXPECT_NE(answer->error().message.find("query"), std::string::npos);
}
