#include <gtest/gtest.h>

#include <algorithm>

#include "commands/launcher_commands.h"
#include "desktop_fixture.h"
#include "services/app_index.h"
#include "services/desktop_entries.h"
#include "temp_dir.h"

#include <gio/gdesktopappinfo.h>

using namespace pellix;
using namespace pellix::testing;

namespace {

std::optional<std::string> id_of(const std::optional<ResolvedApp>& app) {
  return app ? std::optional<std::string>(app->id) : std::nullopt;
}

TEST(DesktopEntries, RolesFindTheirProgramAmongShownEntriesOnly) {
  DesktopEntries entries;
  struct Case {
    const char* name;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"calc.exe", "org.example.Abacus.desktop"},          // kde-only.desktop sorts first but is not for XFCE
      {"cmd.exe", "pellix-terminal.desktop"},              // x-terminal-emulator's target beats the category
      {"powershell.exe", "pellix-terminal.desktop"},
      {"wt.exe", "pellix-terminal.desktop"},
      {"notepad.exe", "org.example.Notes.desktop"},        // mimeapps.list's default beats the category
      {"notepad++.exe", "org.example.Notes.desktop"},
      {"mspaint.exe", "org.example.Paint.desktop"},        // a painter, not the viewer that sorts first
      {"control.exe", "xfce-settings-manager.desktop"},    // by XDG_CURRENT_DESKTOP
      {"firefox.exe", "firefox-esr.desktop"},
      {"winword.exe", "org.example.Words.desktop"},        // default handler of its document type
      {"outlook.exe", "org.example.Mail.desktop"},         // default handler of mailto
      {"taskmgr.exe", std::nullopt},                       // the only monitor is NoDisplay
      {"vlc.exe", std::nullopt},
      {"chrome.exe", std::nullopt},
      {"gimp", std::nullopt},                              // not a fixed name
  };
  for (const auto& c : cases) EXPECT_EQ(id_of(entries.resolve_role(c.name)), c.id) << c.name;
}

TEST(DesktopEntries, TheFileManagerOpensOnTheHomeFolder) {
  DesktopEntries entries;
  auto app = entries.resolve_role("explorer.exe");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->id, "org.example.Files.desktop");
  EXPECT_EQ(app->uris, std::vector<std::string>{"file://" + fixture_home()});
  EXPECT_TRUE(entries.resolve_role("calc.exe")->uris.empty());
}

TEST(DesktopEntries, OtherNamesMatchIdProgramOrDisplayNameThenAnUnambiguousSearch) {
  DesktopEntries entries;
  struct Case {
    const char* name;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"org.example.Abacus", "org.example.Abacus.desktop"},
      {"ORG.EXAMPLE.ABACUS.DESKTOP", "org.example.Abacus.desktop"},
      {"abacus", "org.example.Abacus.desktop"},        // Exec's program
      {"Pellix-Term", "pellix-terminal.desktop"},
      {"my tool", "org.example.Mine.desktop"},         // display name, from the user's own folder
      {"MY TOOL", "org.example.Mine.desktop"},
      {"firefox-esr", "firefox-esr.desktop"},
      {"sketch", "org.example.Sketchbook.desktop"},    // search: one best match
      {"drawing", "org.example.Sketchbook.desktop"},   // search over keywords
      {"term", std::nullopt},                          // search: two equally good matches
      {"tool", "org.example.Mine.desktop"},            // search: the hidden ones of its group do not count
      {"abacus -e sh", std::nullopt},                  // arguments
      {"abacus --help", std::nullopt},
      {"Secret Tool", std::nullopt},                   // NoDisplay=true
      {"nodisplay-tool", std::nullopt},
      {"hidden-tool", std::nullopt},                   // Hidden=true
      {"Gone Tool", std::nullopt},
      {"tryexec-tool", std::nullopt},                  // TryExec not installed
      {"missing-exec", std::nullopt},                  // Exec's program not installed
      {"pellix-not-installed", std::nullopt},
      {"Kalc", std::nullopt},                          // OnlyShowIn another desktop
      {"Old Tool", std::nullopt},                      // hidden by the user's own copy
      {"org.example.Old", std::nullopt},
      {"gimp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(id_of(entries.resolve_name(c.name)), c.id) << c.name;
  // Exec=sh makes "sh" the program of the other terminal: a name for it,
  // never a way to run sh with arguments.
  EXPECT_EQ(id_of(entries.resolve_name("sh")), "other-terminal.desktop");
}

TEST(DesktopEntries, ListsShownEntriesAndFindsThemById) {
  DesktopEntries entries;
  std::vector<std::string> ids;
  ShownEntries shown = entries.shown();
  for (const auto& e : *shown) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "Tom's Game.desktop", "a-writer.desktop", "aa-viewer.desktop",
                     "com.google.Chrome.flextop.chrome-abcdefghijklmnopabcdefghijklmnop-Default.desktop",
                     "firefox-esr.desktop", "org.example.Abacus.desktop",
                     "org.example.Files.desktop", "org.example.Mail.desktop", "org.example.Mine.desktop",
                     "org.example.Notes.desktop", "org.example.Paint.desktop", "org.example.Sketchbook.desktop",
                     "org.example.Words.desktop",
                     "org.gnome.Epiphany.WebApp_0123456789abcdef0123456789abcdef01234567.desktop",
                     "other-terminal.desktop", "pellix-terminal.desktop", "xfce-settings-manager.desktop"}));
  auto abacus = entries.find("org.example.Abacus");
  ASSERT_TRUE(abacus);
  EXPECT_EQ(abacus->name, "Abacus");
  EXPECT_EQ(abacus->program, "abacus");
  EXPECT_TRUE(abacus->has_category("Calculator"));
  EXPECT_FALSE(entries.find("nodisplay-tool.desktop"));
  EXPECT_FALSE(entries.find("org.example.abacus.desktop")) << "IDs keep their case";
}

TEST(DesktopEntries, TheSearchCatalogIsBuiltFromTheSameReading) {
  auto entries = std::make_shared<DesktopEntries>();
  AppIndex index(entries);
  auto catalog = index.catalog();
  EXPECT_EQ(catalog->size(), entries->shown()->size());
  EXPECT_EQ(index.catalog(), catalog) << "built once while nothing is installed or removed";
  auto found = catalog->search("abac");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "org.example.Abacus.desktop");
}

// A file name is any bytes; the page gets JSON, which holds UTF-8 only. An
// entry whose file name is not UTF-8 (written in Latin-1 here, at test time)
// cannot be named back by the page, so it is not listed at all.
TEST(DesktopEntries, AnEntryWhoseFileNameIsNotUtf8IsLeftOut) {
  TempDir dir;
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Cafe Latin1\nExec=true\n";
  dir.write("caf\xe9.desktop", entry);
  dir.write("cafe.desktop", entry);
  GList* infos = nullptr;
  for (const char* name : {"caf\xe9.desktop", "cafe.desktop"}) {
    auto* info = g_desktop_app_info_new_from_filename((dir.path() / name).c_str());
    ASSERT_NE(info, nullptr) << name;
    infos = g_list_append(infos, info);
  }
  auto shown = shown_entries(infos);
  g_list_free_full(infos, g_object_unref);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, "cafe.desktop");
  EXPECT_EQ(shown[0].name, "Cafe Latin1");
}

TEST(DesktopEntries, EntriesNoClickCouldStartAreLeftOut) {
  struct Case {
    const char* file;
    const char* fields;
    bool listed;
  };
  const Case cases[] = {
      {"plain.desktop", "Exec=true\n", true},
      // GIO reads no Exec that is not UTF-8, and then cannot start the entry.
      {"latin1-exec.desktop", "Exec=/opt/caf\xe9/run\n", false},
      {"no-exec.desktop", "", false},
      {"bus.desktop", "DBusActivatable=true\n", true},
  };
  TempDir dir;
  GList* infos = nullptr;
  for (const auto& c : cases) {
    dir.write(c.file, std::string("[Desktop Entry]\nType=Application\nName=Entry\n") + c.fields);
    auto* info = g_desktop_app_info_new_from_filename((dir.path() / c.file).c_str());
    ASSERT_NE(info, nullptr) << c.file;
    infos = g_list_append(infos, info);
  }
  auto shown = shown_entries(infos);
  g_list_free_full(infos, g_object_unref);
  for (const auto& c : cases) {
    bool listed = std::any_of(shown.begin(), shown.end(), [&](const auto& e) { return e.id == c.file; });
    EXPECT_EQ(listed, c.listed) << c.file;
  }
}

TEST(DesktopEntries, DesktopIdsThePageMaySendBack) {
  const std::pair<std::string, bool> cases[] = {
      {"org.example.Abacus.desktop", true},
      {"Tom's Game.desktop", true},
      {"org.gnome.Epiphany.WebApp_0123456789abcdef0123456789abcdef01234567.desktop", true},
      {"caf\xc3\xa9.desktop", true},
      {std::string(247, 'a') + ".desktop", true},
      {std::string(248, 'a') + ".desktop", false},
      {"caf\xe9.desktop", false},
      {".desktop", false},
      {"abacus", false},
      {"org.example.Abacus.desktop ", false},
      {"a/b.desktop", false},
      {"..desktop", false},
      {"a..b.desktop", false},
      {"tab\there.desktop", false},
      {"del\x7f.desktop", false},
      {"c1\xc2\x85.desktop", false},
      {"nbsp\xc2\xa0.desktop", true},
      {std::string("nul\0.desktop", 12), false},
  };
  for (const auto& [id, ok] : cases) EXPECT_EQ(is_desktop_id(id), ok) << id;
}

// What search_apps answers is written as JSON as it is: no byte of it may
// make the writer throw, whatever a catalog was built from.
TEST(DesktopEntries, SearchAnswersAreValidJson) {
  DesktopEntry odd;
  odd.id = "odd.desktop";
  odd.name = "Caf\xe9 \xff\xfe";
  odd.comment = "\xc3";
  odd.generic = "Cafe";
  AppCatalog catalog(std::vector<AppEntry>{odd});
  auto found = catalog.search("ca");
  ASSERT_EQ(found.size(), 1u);
  std::string text;
  ASSERT_NO_THROW(text = matches_to_json(found).dump());
  Json back = Json::parse(text);
  EXPECT_EQ(back[0]["id"], "odd.desktop");
  EXPECT_EQ(back[0]["name"], "Caf\uFFFD \uFFFD\uFFFD");
  EXPECT_EQ(back[0]["comment"], "Cafe");
  // Every shown entry of the fixture, by a query that lists each of them.
  ShownEntries shown = DesktopEntries().shown();
  AppCatalog all(shown);
  for (const auto& e : *shown) {
    std::string id = e.id.substr(0, e.id.size() - 8);
    auto rows = Json::parse(matches_to_json(all.search(id, 100)).dump());
    bool listed = false;
    for (const auto& row : rows) listed = listed || row["id"] == e.id;
    EXPECT_TRUE(listed) << e.id;
  }
}

} // namespace
