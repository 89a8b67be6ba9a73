#include <gtest/gtest.h>

#include <algorithm>

#include "commands/launcher.h"
#include "desktop_fixture.h"
#include "services/desktop_entries.h"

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

TEST(DesktopEntries, EveryAllowedNameHasExactlyOneRole) {
  auto names = role_names();
  std::vector<std::string_view> allowed(kAllowedApps.begin(), kAllowedApps.end());
  std::sort(names.begin(), names.end());
  std::sort(allowed.begin(), allowed.end());
  EXPECT_EQ(names, allowed);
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
  for (const auto& e : entries.shown()) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{
                     "a-writer.desktop", "aa-viewer.desktop", "firefox-esr.desktop", "org.example.Abacus.desktop",
                     "org.example.Files.desktop", "org.example.Mail.desktop", "org.example.Mine.desktop",
                     "org.example.Notes.desktop", "org.example.Paint.desktop", "org.example.Sketchbook.desktop",
                     "org.example.Words.desktop", "other-terminal.desktop", "pellix-terminal.desktop",
                     "xfce-settings-manager.desktop"}));
  auto abacus = entries.find("org.example.Abacus");
  ASSERT_TRUE(abacus);
  EXPECT_EQ(abacus->name, "Abacus");
  EXPECT_EQ(abacus->program, "abacus");
  EXPECT_TRUE(abacus->has_category("Calculator"));
  EXPECT_FALSE(entries.find("nodisplay-tool.desktop"));
  EXPECT_FALSE(entries.find("org.example.abacus.desktop")) << "IDs keep their case";
}

} // namespace
