#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include <sys/stat.h>

#include "commands/commands.h"
#include "commands/launcher_commands.h"
#include "desktop_fixture.h"
#include "fakes.h"
#include "fifo_guard.h"
#include "scoped_env.h"
#include "services/app_index.h"
#include "services/desktop_entries.h"
#include "temp_dir.h"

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

TEST(DesktopEntries, TheTerminalListIsReadWhereTheConfigurationIsNow) {
  // GLib keeps the configuration folders it saw first; the role must follow
  // a later XDG_CONFIG_HOME or XDG_CONFIG_DIRS.
  (void)g_get_user_config_dir();
  (void)g_get_system_config_dirs();
  TempDir dir;
  // x-terminal-emulator leads to no entry here, so the desktop's list decides.
  dir.write("bin/x-terminal-emulator", "#!/bin/sh\n");
  std::filesystem::permissions(dir.path() / "bin/x-terminal-emulator", std::filesystem::perms::owner_all);
  ScopedEnv path("PATH", dir.str() + "/bin:" + g_getenv("PATH"));
  // Without a list the category decides, and other-terminal sorts first.
  dir.write("home/xfce-xdg-terminals.list", "# ours\npellix-terminal.desktop\n");
  dir.write("system/xdg-terminals.list", "pellix-terminal.desktop:new-window\n");
  struct Case {
    const char* what;
    std::optional<std::string> config_home, config_dirs;
    std::string id;
  };
  const Case cases[] = {
      {"the user's list", dir.str() + "/home", dir.str() + "/nowhere", "pellix-terminal.desktop"},
      {"no list", dir.str() + "/nowhere", dir.str() + "/nowhere", "other-terminal.desktop"},
      {"the system's list", dir.str() + "/nowhere", dir.str() + "/system", "pellix-terminal.desktop"},
  };
  for (const auto& c : cases) {
    ScopedEnv home("XDG_CONFIG_HOME", c.config_home), dirs("XDG_CONFIG_DIRS", c.config_dirs);
    DesktopEntries entries;
    EXPECT_EQ(id_of(entries.resolve_role("cmd.exe")), c.id) << c.what;
  }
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

// The commands of the search list and the program buttons over `entries`,
// answering on the calling thread.
struct ListCommands {
  explicit ListCommands(std::shared_ptr<DesktopEntries> entries) : index(entries) {
    register_app_search_commands(d, index);
    register_launcher_commands(d, std::move(entries), nullptr);
  }
  Answer call(const std::string& name, const Json& args) {
    std::optional<Answer> answer;
    d.dispatch(name, args, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
    return answer.value();
  }
  AppIndex index;
  Dispatcher d;
  FakeApp app;
};

// The IDs that one applications folder, read as the bar reads it, lists.
std::vector<std::string> listed_ids(const TempDir& data) {
  std::vector<std::string> ids;
  for (const auto& e : read_installed(DesktopFolders{{data.str()}, {}, {}})) ids.push_back(e.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A file name is any bytes; the page gets JSON, which holds UTF-8 only. An
// entry whose file name is not UTF-8 (written in Latin-1 here, at test time)
// cannot be named back by the page, so it is not listed at all.
TEST(DesktopEntries, AnEntryWhoseFileNameIsNotUtf8IsLeftOut) {
  TempDir data;
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Cafe Latin1\nExec=true\n";
  data.write("applications/caf\xe9.desktop", entry);
  data.write("applications/cafe.desktop", entry);
  EXPECT_EQ(listed_ids(data), std::vector<std::string>{"cafe.desktop"});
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
  TempDir data;
  for (const auto& c : cases)
    data.write(std::string("applications/") + c.file, std::string("[Desktop Entry]\nType=Application\nName=Entry\n") + c.fields);
  auto listed = listed_ids(data);
  for (const auto& c : cases)
    EXPECT_EQ(std::find(listed.begin(), listed.end(), c.file) != listed.end(), c.listed) << c.file;
}

// The first data folder's file of an ID wins, even a hidden one; files in
// subfolders take their folders' names; only regular files are entries.
TEST(DesktopEntries, FoldersAreListedAsTheMenusListThem) {
  TempDir user, system;
  const std::string shown = "[Desktop Entry]\nType=Application\nName=Shown\nExec=true\n";
  user.write("applications/masked.desktop", shown + "Hidden=true\n");
  system.write("applications/masked.desktop", shown);
  user.write("applications/mine.desktop", shown);
  system.write("applications/mine.desktop", "[Desktop Entry]\nType=Application\nName=Theirs\nExec=true\n");
  system.write("applications/kde4/editor.desktop", shown);
  system.write("applications/notes.txt", shown);
  std::filesystem::create_directory_symlink(system.path() / "applications", system.path() / "applications/loop");
  auto entries = read_installed(DesktopFolders{{user.str(), system.str()}, {}, {}});
  std::map<std::string, std::string> names;
  for (const auto& e : entries) names[e.id] = e.name;
  // The link back to its own folder is followed a few levels deep, then no more.
  EXPECT_EQ(names.erase("kde4-editor.desktop"), 1u);
  for (auto it = names.begin(); it != names.end();)
    it = it->first.starts_with("loop-") ? names.erase(it) : std::next(it);
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"mine.desktop", "Shown"}}));
  auto mine = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.id == "mine.desktop"; });
  ASSERT_NE(mine, entries.end());
  EXPECT_EQ(mine->path, (user.path() / "applications/mine.desktop").string());
}

// A FIFO where a desktop file or mimeapps.list is expected blocks whoever
// opens it, and a huge desktop file costs whoever reads it whole: the bar
// reads neither, answers at once with the other entries, and no field of a
// long one reaches the search or the page uncut.
TEST(DesktopEntries, FifosAndHugeFilesAmongTheApplicationsBlockNothing) {
  TempDir data, config;
  const std::string fifo = (data.path() / "applications/x.desktop").string();
  const std::string mimeapps = (config.path() / "mimeapps.list").string();
  data.write("applications/fine.desktop",
             "[Desktop Entry]\nType=Application\nName=Fine Editor\nExec=true\nMimeType=text/plain;\n");
  // Just under the size cap: read, with every field cut.
  std::string keywords;
  for (int i = 0; i < 1000; ++i) keywords += "word" + std::to_string(i) + ";";
  data.write("applications/long.desktop", "[Desktop Entry]\nType=Application\nName=Long " + std::string(5000, 'n') +
                                              "\nComment=" + std::string(600'000, 'c') + "\nKeywords=" + keywords +
                                              "\nExec=true\n");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(mimeapps.c_str(), 0600), 0);
  {
    // 24 MiB, most of it a hole: made at once, never written.
    std::ofstream huge(data.path() / "applications/huge.desktop");
    huge << "[Desktop Entry]\nType=Application\nName=Huge\nExec=true\nComment=";
  }
  std::filesystem::resize_file(data.path() / "applications/huge.desktop", 24u << 20);

  auto entries = std::make_shared<DesktopEntries>(DesktopFolders{{data.str()}, {config.str()}, {}});
  auto known = unblocked(fifo, [&] { return entries->known(); });
  EXPECT_FALSE(known.reading);
  std::vector<std::string> ids;
  for (const auto& e : *known.entries) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"fine.desktop", "long.desktop"}));
  const DesktopEntry& long_entry = known.entries->at(1);
  EXPECT_EQ(long_entry.name.size(), kMaxEntryNameBytes);
  EXPECT_EQ(long_entry.comment.size(), kMaxEntryCommentBytes);
  EXPECT_EQ(long_entry.keywords.size(), kMaxEntryWords);
  // The default text editor: mimeapps.list is skipped, the entry's own MimeType answers.
  EXPECT_EQ(id_of(unblocked(mimeapps, [&] { return entries->resolve_role("notepad.exe"); })), "fine.desktop");

  // The commands that answer the list and the program buttons.
  ListCommands commands(entries);
  auto call = [&](const std::string& name, const Json& args) { return commands.call(name, args); };
  FakeApp& app = commands.app;
  Json search = unblocked(fifo, [&] { return call("search_apps", {{"query", "long"}}).value(); });
  ASSERT_EQ(search["apps"].size(), 1u);
  EXPECT_EQ(search["apps"][0]["comment"].get<std::string>().size(), kMaxEntryCommentBytes);
  EXPECT_EQ(search["reading"], false);
  EXPECT_EQ(unblocked(fifo, [&] { return call("search_apps", {{"query", "huge"}}).value(); })["apps"], Json::array());
  EXPECT_EQ(unblocked(fifo, [&] { return call("find_app", {{"appName", "fine.desktop"}}); }),
            Answer(Json{{"id", "fine.desktop"}, {"name", "Fine Editor"}}));
  EXPECT_EQ(unblocked(mimeapps, [&] { return call("open_app", {{"appName", "notepad.exe"}}); }), Answer(Json(nullptr)));
  EXPECT_EQ(app.applications_.paths, std::vector<std::string>{(data.path() / "applications/fine.desktop").string()});
}

// The folders are watched: an entry installed after a reading is listed
// by the next one, and one removed goes.
TEST(DesktopEntries, InstallingAndRemovingAreSeen) {
  TempDir data;
  const std::string entry = "[Desktop Entry]\nType=Application\nName=Later\nExec=true\n";
  data.write("applications/first.desktop", entry);
  DesktopEntries entries(DesktopFolders{{data.str()}, {}, {}});
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& e : *entries.shown()) out.push_back(e.id);
    return out;
  };
  ASSERT_EQ(ids(), std::vector<std::string>{"first.desktop"});
  // Told through the main loop, as the bar's is.
  auto seen = [&](const std::vector<std::string>& wanted) {
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (ids() != wanted && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    return ids();
  };
  data.write("applications/later.desktop", entry);
  EXPECT_EQ(seen({"first.desktop", "later.desktop"}), (std::vector<std::string>{"first.desktop", "later.desktop"}));
  std::filesystem::remove(data.path() / "applications/first.desktop");
  EXPECT_EQ(seen({"later.desktop"}), std::vector<std::string>{"later.desktop"});
}

// A reading that never ends (a file on a stalled network folder) holds its
// own thread only: callers get what it has read so far, told that it goes on.
TEST(DesktopEntries, AReadingThatNeverEndsLeavesWhatIsKnownUsable) {
  auto entry = [](std::string id, std::string name) {
    DesktopEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.path = "/apps/" + e.id;
    return e;
  };
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto entries = std::make_shared<DesktopEntries>(DesktopFolders{}, [released, entry](const auto& progress) {
    std::vector<DesktopEntry> so_far{entry("org.example.Known.desktop", "Known Tool")};
    // Told after a moment, as a reading tells its progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    progress(so_far);
    released.wait();
    return so_far;
  });
  ListCommands commands(entries);
  auto call = [&](const std::string& name, const Json& args) { return commands.call(name, args); };
  FakeApp& app = commands.app;
  std::future<Answer> search, find;
  // Whatever fails, the reader ends before the calls that may wait for it are joined.
  struct Release {
    std::promise<void>& release;
    ~Release() { release.set_value(); }
  } releasing{release};
  search = std::async(std::launch::async, [&] { return call("search_apps", {{"query", "known"}}); });
  ASSERT_EQ(search.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the search waited for the reading";
  EXPECT_EQ(search.get(), Answer(Json{{"apps", Json::array({{{"id", "org.example.Known.desktop"}, {"name", "Known Tool"}, {"comment", ""}}})},
                                      {"reading", true}}));
  find = std::async(std::launch::async, [&] { return call("find_app", {{"appName", "org.example.Known.desktop"}}); });
  ASSERT_EQ(find.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(find.get(), Answer(Json{{"id", "org.example.Known.desktop"}, {"name", "Known Tool"}}));
  EXPECT_EQ(call("launch_app", {{"id", "org.example.Known.desktop"}, {"action", ""}}), Answer(Json(nullptr)));
  EXPECT_EQ(app.applications_.launched, std::vector<std::string>{"org.example.Known.desktop"});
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
