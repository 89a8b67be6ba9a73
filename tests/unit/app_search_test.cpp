/*
 * Searches catalogs of desktop entries and compares whole answers, order included. Most tests
 * build an AppCatalog, from fixture files copied into a temporary folder or from AppEntry values
 * made in place, then call search() and reduce the matches to ID strings. The French catalog is
 * read while LANGUAGE is "fr", so its rows carry localised names while untranslated ones still
 * match. Launch weights reach search() as a separate argument, so the same catalog can be searched
 * with and without them. The remaining tests call the helpers below the search directly: the
 * command-line reader, the typo distance and the usage bonus.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <glib.h>

#include "commands/commands.h"
#include "fakes.h"
#include "fixture_dir.h"
#include "services/app_index.h"
#include "services/launch_history.h"
#include "temp_dir.h"

#include <cmath>
#include <optional>

using namespace pellix;
using namespace pellix::testing;

namespace {


// Tests assert entry counts and complete answers over these folders, so a fixture added to one of
// them can change the expected rows of every test that reads it.
const std::filesystem::path kApps = kFixtureDir / "apps";
const std::filesystem::path kRanking = kFixtureDir / "ranking";
const std::filesystem::path kWrapped = kFixtureDir / "wrapped";

// The fixture entries of `folder`, read from their files as the bar reads an
// applications folder, so that no desktop folder of the machine plays a
// part. GIO lists only entries whose program exists, so each gets a stub
// under a temporary @BIN@.
AppCatalog fixture_catalog(const std::filesystem::path& folder = kApps) {
  // Both subfolders must exist before the loop: std::ofstream creates files, never their parent
  // folders, and its failure would go unnoticed here.
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "bin");
  std::filesystem::create_directories(dir.path() / "applications");
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    // The ranking folder also holds launches.json, the usage data, which must not be copied as an
    // entry.
    if (file.path().extension() != ".desktop") continue;
    std::stringstream text;
    text << std::ifstream(file.path()).rdbuf();
    std::string entry = text.str();
    std::string bin = (dir.path() / "bin").string();
    // The search starts over from the beginning after each replacement, which ends only because
    // the temporary path does not itself contain the marker. The 5 is the marker's length.
    for (auto at = entry.find("@BIN@"); at != std::string::npos; at = entry.find("@BIN@")) entry.replace(at, 5, bin);
    // Takes the first word after the first "Exec=": "Exec=/tmp/t/bin/calc %U" gives
    // "/tmp/t/bin/calc". A fixture therefore needs such a line, with a program path free of quotes
    // and spaces.
    auto exec = entry.find("Exec=") + 5;
    std::string program = entry.substr(exec, entry.find_first_of(" \n", exec) - exec);
    // The unnamed stream closes at the end of this statement, so the stub is on disk before its
    // permissions change. It needs the execute bit because GIO looks for an executable, not just a
    // file.
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The file name is kept because it becomes the entry's ID, which the expected answers spell
    // out.
    std::ofstream(dir.path() / "applications" / file.path().filename()) << entry;
  }
  // The entries are read here, while the temporary folder is still in scope. Only the one folder
  // is given; the other two members stay empty.
  return AppCatalog(read_installed(DesktopFolders{{dir.str()}, {}, {}}));
}

// A fixture folder as a French desktop shows it: GLib follows LANGUAGE
// when it changes.
AppCatalog french_catalog(const std::filesystem::path& folder = kRanking) {
  // Copied into a string because g_setenv may invalidate the pointer from g_getenv. The optional
  // keeps "not set" apart from "set to an empty value", so that either can be restored.
  std::optional<std::string> old;
  if (const char* v = g_getenv("LANGUAGE")) old = v;
  g_setenv("LANGUAGE", "fr", TRUE);
  // Has to run between setting and restoring LANGUAGE, since the names are picked while the
  // entries are read.
  AppCatalog catalog = fixture_catalog(folder);
  if (old)
    g_setenv("LANGUAGE", old->c_str(), TRUE);
  else
    g_unsetenv("LANGUAGE");
  // The names chosen in French stay in the catalog, so callers can search it after the language is
  // back to what it was.
  return catalog;
}

// The fixture's usage file is written as seen at this moment.
constexpr std::int64_t kNow = 1'800'000'000;

// "id" for a program, "id#action" for one of its actions.
std::vector<std::string> rows(const std::vector<AppMatch>& matches) {
  // An empty action marks the program's own row.
  std::vector<std::string> out;
  for (const auto& m : matches) out.push_back(m.action.empty() ? m.id : m.id + "#" + m.action);
  return out;
}

// Leaves out the action, so a program and one of its actions would show up as the same ID twice;
// use rows() where that difference matters.
std::vector<std::string> ids(const std::vector<AppMatch>& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.push_back(m.id);
  return out;
}

using Ids = std::vector<std::string>;

} // namespace

TEST(AppSearch, Ranking) {
  AppCatalog catalog = fixture_catalog();
  // Fatal on purpose: with a wrong count the fixtures were not read as intended, and each case
  // below would fail for that reason alone.
  ASSERT_EQ(catalog.size(), 7u) << "every fixture entry but the hidden one";
  struct Case {
    const char* query;
    Ids expected;
  };
  // The two-character minimum counts characters left after trimming, not bytes: "é" is two bytes
  // in UTF-8 and " c\t" is three, yet both must find nothing.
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
  // Comparing the full list means an extra row or a changed order fails as well, not just a
  // missing entry.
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
  // The "é" takes bytes 256 and 257, so a cut at 256 would split it. Backing up to the character
  // boundary leaves the 255 x's, and "calc" is gone with the rest.
  EXPECT_TRUE(catalog.search(long_query).empty());
  // The first 256 bytes are all spaces and "calc" starts at byte 301, so trimming before the cut
  // would wrongly find the calculator.
  EXPECT_EQ(ids(catalog.search(std::string(300, ' ') + "calc")), Ids{}) << "spaces count towards the 256 bytes";
  EXPECT_EQ(ids(catalog.search(" calc ")).size(), 2u);
  // No byte here forms a character: 0xFF and 0xFE never occur in UTF-8, and 0xC3 opens a sequence
  // that is not continued.
  EXPECT_TRUE(catalog.search("\xff\xfe\xc3").empty());
  // The literal is split because a hex escape takes every hex digit that follows, so "\x81fe"
  // would swallow the "fe". The bytes CC 81 are a combining acute accent on the "a", ignored like
  // the one on the name's "é".
  EXPECT_EQ(ids(catalog.search("ca\xcc\x81" "fe")), Ids{"org.example.Cafe.desktop"}) << "a combining accent";
  EXPECT_TRUE(catalog.search("!!??").empty());
}

TEST(AppSearch, AtMostEightBestFirst) {
  std::vector<AppEntry> entries;
  // The programs "t" and "tb" are too short to begin with "tool", so the numbered entries can
  // match by their names only.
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
  // All 21 entries match "tool", so the limit is what ends the list. "Tool 0" to "Tool 9" tie on
  // length, and the first of them leads. The assertion is fatal because found[0] is read next.
  ASSERT_EQ(found.size(), kMaxAppMatches);
  EXPECT_EQ(found[0].id, "app0.desktop") << "shorter names first among equals";
  EXPECT_EQ(catalog.search("toolbox").at(0).id, "toolbox.desktop");
}

TEST(AppSearch, CommandAnswersFromTheIndex) {
  // No entries are loaded into this index, and "x" is below the two-character minimum, so the
  // answer must be an empty list rather than an error.
  AppIndex index(std::make_shared<DesktopEntries>());
  Dispatcher d;
  register_app_search_commands(d, index);
  FakeApp app;
  std::optional<Answer> answer;
  // The optional tells whether a reply came at all and the Answer inside whether it is a value or
  // an error, hence the double dereference below. The fake runs the task at once, so no main loop
  // is needed.
  d.dispatch("search_apps", {{"query", "x"}}, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(**answer, (Json{{"apps", Json::array()}, {"reading", false}}));
  EXPECT_EQ(app.tasks_.runs, 1) << "searches run off the main thread";
  // If no second reply came, `answer` would still hold the first success and the next assertion
  // would fail.
  d.dispatch("search_apps", {{"query", 3}}, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
  ASSERT_FALSE(*answer);
  EXPECT_EQ(answer->error().code, ErrorCode::BadArgument);
  EXPECT_NE(answer->error().message.find("query"), std::string::npos);
}

TEST(AppSearch, RankingLearnsForgivesAndReachesActions) {
  AppCatalog catalog = french_catalog();
  // A fixed clock keeps the age of each recorded launch constant; with the real time the weights
  // would drift and the expected order with them.
  LaunchHistory history((kRanking / "launches.json").string(), [] { return kNow; });
  // Worked out for this catalog, so it belongs only with searches of this same catalog.
  std::vector<float> usage = launch_usage(catalog, *history.weights());
  struct Case {
    const char* query;
    Ids expected;  // the whole answer
    const char* why;
  };
  // The typo cases follow the budget by length: "zin" has 3 letters and gets none, "writr" has 5
  // and "firefx" 6 and get one, "fierfox" has 7 and gets two.
  const Case cases[] = {
      {"spo", {"spotify.desktop", "spot.desktop"}, "launched 5 times before never launched"},
      {"spot", {"spot.desktop", "spotify.desktop"}, "a whole name before a used prefix"},
      {"maps", {"org.example.Globe.desktop", "org.example.Atlas.desktop"}, "3 times yesterday before 4 a month ago"},
      {"notes", {"org.example.Notes.desktop", "org.example.Nodes.desktop"}, "an exact match before a frequent typo"},
      {"fierfox", {"firefox.desktop"}, "a transposition"},
      {"firefx", {"firefox.desktop"}, "a letter left out"},
      {"libre writr", {"libreoffice-writer.desktop"}, "one word exact, one with a typo"},
      {"lw", {"libreoffice-writer.desktop"}, "initials"},
      {"vsc", {"code.desktop"}, "initials"},
      {"private", {"firefox.desktop#new-private-window"}, "an action by its untranslated name"},
      {"privée", {"firefox.desktop#new-private-window"}, "and by its localised one"},
      {"firefox private", {"firefox.desktop#new-private-window"}, "the program's name, then the action's"},
      {"window", {"firefox.desktop#new-window", "firefox.desktop#new-private-window"}, "the shorter name first"},
      {"firefox", {"firefox.desktop"}, "a program's name alone lists no action"},
      {"nameless", {}, "an action without a name is not offered"},
      {"files", {"org.example.Files.desktop"}, "the untranslated name"},
      {"fichiers", {"org.example.Files.desktop"}, "the localised name"},
      {"folder", {"org.example.Files.desktop"}, "an untranslated keyword"},
      {"dossier", {"org.example.Files.desktop"}, "a localised keyword"},
      {"zq", {}, "random letters"},
      {"xxxxx", {}, "random letters"},
      {"zim", {"zim.desktop"}, "three letters match exactly or not at all"},
      {"zin", {}, "no typo below four letters"},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(catalog.search(c.query, kMaxAppMatches, usage)), c.expected) << c.query << ": " << c.why;
  // Without usage, the same matches fall back on the shorter and the first name.
  EXPECT_EQ(rows(catalog.search("spo")), (Ids{"spot.desktop", "spotify.desktop"}));
  // Both pairs come back in the reverse of their order in the table, which shows that usage alone
  // decided it there.
  EXPECT_EQ(rows(catalog.search("maps")), (Ids{"org.example.Atlas.desktop", "org.example.Globe.desktop"}));
}

// A row is wasted on a program that only shares a reverse-DNS prefix
// ("org.") or a launcher ("flatpak run", "env", "sh -c") with the query: the
// ID's last part and the program behind the launcher are what match.
TEST(AppSearch, IdsAndLaunchersMatchByWhatNamesTheProgram) {
  AppCatalog catalog = french_catalog(kWrapped);
  ASSERT_EQ(catalog.size(), 11u);
  struct Case {
    const char* query;
    Ids expected;
    const char* why;
  };
  // In "or ca" both words must hit the same entry: Orca starts with "or" and holds "ca", while
  // Cartes matches only "ca".
  const Case cases[] = {
      {"or", {"orca.desktop", "org.gnome.TextEditor.desktop"}, "Orca, then a name holding it; no other org.*"},
      {"or ca", {"orca.desktop"}, "Cartes (org.gnome.Maps) has no word starting with or"},
      {"org", {}, "the reverse-DNS prefix names nothing"},
      {"mozilla", {}, "nor does its middle"},
      {"fl", {"org.flameshot.Flameshot.desktop"}, "not the programs started by flatpak"},
      {"flatpak", {}, "the launcher is no program's name"},
      {"firefox", {"org.mozilla.firefox.desktop"}, "name, --command= and the ID's last part"},
      {"spotify", {"com.spotify.Client.desktop"}, "--command given apart"},
      {"client", {"com.spotify.Client.desktop"}, "the ID's last part"},
      {"podcasts", {"org.gnome.Podcasts.desktop"}, "flatpak run without --command: the name"},
      {"maps", {"org.gnome.Maps.desktop"}, "the untranslated name and the ID's last part"},
      {"cartes", {"org.gnome.Maps.desktop"}, "the localised name"},
      {"vlc", {"vlc_vlc.desktop"}, "the program that env runs"},
      {"bamf", {}, "not env's variables"},
      {"deja", {"backup.desktop"}, "the program that sh -c runs"},
      {"exec", {}, "not the shell's words"},
      {"org.gnome.maps", {"org.gnome.Maps.desktop"}, "a whole ID typed with its dots"},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(catalog.search(c.query)), c.expected) << c.query << ": " << c.why;
}

TEST(AppSearch, TheProgramBehindALauncher) {
  // An empty result means that no program can be named, as with a bare application ID or an
  // unclosed quote; a launcher with nothing behind it names itself. Launchers nest, so "bash -lc
  // 'env X=1 nice -n 5 /usr/bin/foo'" is peeled layer by layer down to "foo". Options with a
  // separate value must skip that value, or "pkexec --user root" would give "root".
  const std::pair<const char*, const char*> cases[] = {
      {"gnome-maps %U", "gnome-maps"},
      {"'/opt/My App/app' %F", "app"},
      {"/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=firefox --file-forwarding org.mozilla.firefox @@u %u @@",
       "firefox"},
      {"flatpak run --command spotify com.spotify.Client", "spotify"},
      {"flatpak run org.gnome.Podcasts", ""},
      {"flatpak", "flatpak"},
      {"env A=1 B=2 /opt/tool/bin/tool %U", "tool"},
      {"env -u DISPLAY -- tool", "tool"},
      {"env", "env"},
      {"sh", "sh"},
      {"sh /opt/run.sh", "sh"},
      {"sh -c \"exec foo --bar\"", "foo"},
      {"bash -lc 'env X=1 nice -n 5 /usr/bin/foo'", "foo"},
      {"sh -c", "sh"},
      {"nice -n 10 ionice -c 3 backup", "backup"},
      {"snap run vlc", "vlc"},
      {"gapplication launch org.gnome.Maps", ""},
      {"gtk-launch org.gnome.Maps", ""},
      {"pkexec --user root /usr/sbin/synaptic", "synaptic"},
      {"sh -c \"sh -c 'exec foo'\"", "foo"},
      {"unterminated 'quote", ""},
      {"", ""},
  };
  for (const auto& [exec, program] : cases) EXPECT_EQ(program_of_command_line(exec), program) << exec;
}

TEST(AppSearch, RowsShowTheLocalisedNames) {
  AppCatalog catalog = french_catalog();
  auto files = catalog.search("files");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "Fichiers");
  EXPECT_EQ(files[0].comment, "Gestionnaire de fichiers");
  auto action = catalog.search("private");
  ASSERT_EQ(action.size(), 1u);
  // The program's name and comment stay beside the action's own fields, so the page can show which
  // program the action belongs to.
  EXPECT_EQ(matches_to_json(action), Json::parse(R"([{"id":"firefox.desktop","name":"Firefox","comment":"Web Browser",)"
                                                 R"("action":"new-private-window",)"
                                                 R"("action_name":"Nouvelle fenêtre de navigation privée"}])"));
  EXPECT_FALSE(matches_to_json(files)[0].contains("action")) << "a program's row has no action";
}

TEST(AppSearch, TypoBudgetAndDistance) {
  // 3 and 4, then 6 and 7, lie on either side of the two steps in the budget.
  EXPECT_EQ(typo_budget(3), 0);
  EXPECT_EQ(typo_budget(4), 1);
  EXPECT_EQ(typo_budget(6), 1);
  EXPECT_EQ(typo_budget(7), 2);
  struct Case {
    std::u32string word, target;
    int budget, expected;
  };
  // The word is measured against the closest prefix of the target, and the result is capped at
  // budget + 1: "abcd" against an empty target needs 4 edits but gives 2 with a budget of 1. Using
  // char32_t makes "é" one letter, so "café" is one edit from "cafe"; in UTF-8 bytes it would be
  // two.
  const Case cases[] = {
      {U"firefox", U"firefox", 2, 0},
      {U"fierfox", U"firefox", 2, 1},    // neighbours swapped: one edit
      {U"firfox", U"firefox", 1, 1},     // one left out
      {U"firefoxx", U"firefox", 2, 1},   // one too many
      {U"firafox", U"firefox", 2, 1},    // one wrong
      {U"writr", U"writer", 1, 1},
      {U"libre", U"libreoffice", 1, 0},  // a prefix is no edit
      {U"xxxxx", U"firefox", 1, 2},      // over the budget: budget + 1
      {U"fxiefro", U"firefox", 2, 3},
      {U"café", U"cafe", 1, 1},
      {U"abcd", U"", 1, 2},
  };
  // The message narrows each letter to a char, so "é" prints as the single byte 0xE9; the
  // comparison itself is not affected.
  for (const auto& c : cases)
    EXPECT_EQ(prefix_edit_distance(c.word, c.target, c.budget), c.expected)
        << std::string(c.word.begin(), c.word.end()) << " " << c.budget;
}

TEST(AppSearch, UsageAddsLessThanAWholeNameAndGrowsWithUse) {
  EXPECT_EQ(usage_bonus(0), 0);
  EXPECT_LT(usage_bonus(1), usage_bonus(3));
  EXPECT_LT(usage_bonus(10000), 100) << "below a whole-name match";
  EXPECT_EQ(usage_bonus(-1), 0);
  // NaN compares false with every number, so a check such as "weight <= 0" does not catch it by
  // itself.
  EXPECT_EQ(usage_bonus(std::nan("")), 0);
}

TEST(AppSearch, HostileEntriesStaySearchable) {
  auto entry = [](std::string id, std::string name) {
    AppEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    return e;
  };
  std::vector<AppEntry> entries;
  // Hundreds of actions, one of them the one sought.
  AppEntry many = entry("many.desktop", "Many Actions");
  for (int i = 0; i < 500; ++i) many.actions.push_back({"a" + std::to_string(i), "Action " + std::to_string(i), {}});
  // Only the name changes and the action keeps its ID "a3", which is what the expected row shows.
  many.actions[3].name = "Sought Action";
  entries.push_back(many);
  // Invalid UTF-8 and a name far longer than any real one.
  entries.push_back(entry("bad.desktop", "Bro\xff\xfeken \xc3"));
  // No search below looks for this entry; its 100,000 letters are there for the byte limit at the
  // end.
  entries.push_back(entry("long.desktop", std::string(100000, 'q') + " Longname"));
  AppEntry keywords = entry("keywords.desktop", "Keywordy");
  for (int i = 0; i < 10000; ++i) keywords.keywords.push_back("kw" + std::to_string(i));
  entries.push_back(keywords);
  AppCatalog catalog(std::move(entries));
  EXPECT_EQ(rows(catalog.search("sought")), Ids{"many.desktop#a3"});
  EXPECT_EQ(rows(catalog.search("bro")), Ids{"bad.desktop"});
  EXPECT_EQ(rows(catalog.search("keywordy")), Ids{"keywords.desktop"});
  EXPECT_TRUE(catalog.search("action").size() <= kMaxAppMatches);
  // dump() throws on invalid UTF-8 by default, so this shows that the broken bytes in the name
  // were replaced before they reached the answer.
  EXPECT_NO_THROW(matches_to_json(catalog.search("bro")).dump());
  // Each item's texts are bounded, whatever the file held.
  EXPECT_LT(catalog.prepared_bytes(), 200'000u);
}
