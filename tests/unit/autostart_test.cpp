#include <gtest/gtest.h>

#include <glib.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "services/autostart.h"
#include "fifo_guard.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::testing;
namespace fs = std::filesystem;

namespace {

constexpr const char* kOurs = "home/autostart/org.pellix.Toolbar.desktop";
constexpr const char* kSystem = "xdg2/autostart/org.pellix.Toolbar.desktop";
constexpr const char* kProgram = "/usr/bin/pellix-toolbar";

const std::string kEnabled = "[Desktop Entry]\nType=Application\nName=Pellix Toolbar\nExec=pellix-toolbar\n";

// The state of our file after a write: gone, or which switches it holds.
std::string state_of(const TempDir& dir) {
  if (!fs::exists(dir.path() / kOurs)) return "absent";
  std::string text = dir.read(kOurs);
  if (text.find("Hidden=true") != std::string::npos) return "hidden";
  if (text.find("X-GNOME-Autostart-enabled=true") != std::string::npos) return "enabled";
  return "other";
}

AutostartFiles files_in(const TempDir& dir, const std::string& program = kProgram) {
  // The first system folder has no entry: the second one's is found.
  return AutostartFiles(dir.str() + "/home", {dir.str() + "/xdg1", dir.str() + "/xdg2"}, program);
}

} // namespace

TEST(Autostart, EffectiveStateAndWhatIsWritten) {
  struct Case {
    const char* name;
    const char* ours;    // nullptr: no file
    const char* system;  // nullptr: no file
    bool enabled;
    const char* after_off;  // our file once turned off
  };
  const Case cases[] = {
      {"no files", nullptr, nullptr, false, "absent"},
      {"ours enabled", "X-GNOME-Autostart-enabled=true\n", nullptr, true, "absent"},
      {"ours hidden", "Hidden=true\n", nullptr, false, "absent"},
      {"ours switched off", "X-GNOME-Autostart-enabled=false\n", nullptr, false, "absent"},
      {"system only", nullptr, "", true, "hidden"},
      {"system switched off", nullptr, "X-GNOME-Autostart-enabled=false\n", false, "hidden"},
      {"both, ours hidden", "Hidden=true\n", "", false, "hidden"},
      {"both, ours enabled", "", "Hidden=true\n", true, "hidden"},
  };
  for (const auto& c : cases) {
    for (bool on : {true, false}) {
      TempDir dir;
      if (c.ours) dir.write(kOurs, kEnabled + c.ours);
      if (c.system) dir.write(kSystem, kEnabled + c.system);
      auto files = files_in(dir);
      EXPECT_EQ(files.enabled().value(), c.enabled) << c.name;

      ASSERT_TRUE(files.set_enabled(on)) << c.name;
      EXPECT_EQ(files.enabled().value(), on) << c.name << (on ? " turned on" : " turned off");
      EXPECT_EQ(state_of(dir), on ? "enabled" : c.after_off) << c.name << (on ? " turned on" : " turned off");
      if (c.system) {
        EXPECT_EQ(dir.read(kSystem), kEnabled + c.system) << "the system entry is never touched";
      }
    }
  }
}

TEST(Autostart, UnreadableEntriesStartNothing) {
  for (const char* text : {"not a key file \x01", "[Other Group]\nExec=x\n", ""}) {
    TempDir dir;
    dir.write(kSystem, kEnabled);
    dir.write(kOurs, text);
    EXPECT_EQ(files_in(dir).enabled().value(), false) << "ours decides, even broken: " << text;
  }
}

TEST(Autostart, WrittenEntryStartsThisProgramAtLogin) {
  TempDir dir;
  // A missing autostart folder is created; a foreign entry is replaced whole.
  ASSERT_TRUE(files_in(dir, "/opt/My Apps/pellix-toolbar").set_enabled(true));
  std::string text = dir.read(kOurs);
  EXPECT_EQ(text,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Pellix Toolbar\n"
            "Icon=org.pellix.Toolbar\n"
            "Exec=\"/opt/My Apps/pellix-toolbar\" --autostart\n"
            "TryExec=/opt/My Apps/pellix-toolbar\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");

  dir.write(kOurs, "[Desktop Entry]\nExec=something-else\nComment=kept?\n[Extra]\nA=1\n");
  ASSERT_TRUE(files_in(dir).set_enabled(true));
  text = dir.read(kOurs);
  EXPECT_EQ(text.find("something-else"), std::string::npos);
  EXPECT_EQ(text.find("Extra"), std::string::npos);
  EXPECT_NE(text.find("Exec=/usr/bin/pellix-toolbar --autostart\n"), std::string::npos);
}

// The entry names the program "pellix-toolbar" only when that name on $PATH
// starts this very program; anything else would start another copy, or
// nothing, at the next login.
TEST(Autostart, ExecNamesTheProgramOnPathOnlyWhenPathLeadsToIt) {
  TempDir dir;
  const std::string d = dir.str();
  const std::string installed = d + "/usr/bin/pellix-toolbar";
  const std::string build = d + "/src/build/pellix-toolbar";
  for (const auto& program : {installed, build, d + "/other/pellix-toolbar", d + "/plain/pellix-toolbar"}) {
    dir.write(fs::path(program).lexically_relative(dir.path()), "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  fs::permissions(d + "/plain/pellix-toolbar", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(d + "/link");
  fs::create_symlink(installed, d + "/link/pellix-toolbar");
  fs::create_directories(d + "/folder/pellix-toolbar");

  const struct {
    std::string program, path, expected;
  } cases[] = {
      {installed, d + "/usr/bin", "pellix-toolbar"},
      {installed, "/nonexistent:" + d + "/usr/bin:/bin", "pellix-toolbar"},
      // Through a symbolic link on $PATH to the same file.
      {installed, d + "/link", "pellix-toolbar"},
      // What is not an executable file is passed over, as the shell does.
      {installed, d + "/plain:" + d + "/folder:" + d + "/usr/bin", "pellix-toolbar"},
      // Not on $PATH at all, or $PATH empty.
      {installed, "/nonexistent:/bin", installed},
      {installed, "", installed},
      // Another copy comes first: it is the one the name would start.
      {installed, d + "/other:" + d + "/usr/bin", installed},
      // A build tree, with an installed program on $PATH.
      {build, d + "/usr/bin", build},
      // A relative folder is the session's working folder, not ours.
      {installed, "usr/bin", installed},
  };
  const fs::path was = fs::current_path();
  fs::current_path(dir.path());
  for (const auto& c : cases) EXPECT_EQ(autostart_command(c.program, c.path), c.expected) << c.program << " on " << c.path;
  fs::current_path(was);
}

// Turned on from a build tree, then from the installed program: the entry
// then starts the installed one by name. The running program here is the
// test itself, installed through a link on $PATH.
TEST(Autostart, AnEntryFromABuildTreeIsRewrittenByTheInstalledProgram) {
  TempDir dir;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  fs::create_directories(dir.path() / "bin");
  fs::create_symlink(self, dir.path() / "bin" / "pellix-toolbar");
  struct SavedVariable {
    const char* name;
    std::string value;
    bool set;
    explicit SavedVariable(const char* n) : name(n), value(g_getenv(n) ? g_getenv(n) : ""), set(g_getenv(n)) {}
    ~SavedVariable() {
      if (set)
        g_setenv(name, value.c_str(), TRUE);
      else
        g_unsetenv(name);
    }
  } path("PATH"), config("XDG_CONFIG_HOME"), dirs("XDG_CONFIG_DIRS");
  g_setenv("XDG_CONFIG_HOME", (dir.str() + "/home").c_str(), TRUE);
  g_setenv("XDG_CONFIG_DIRS", (dir.str() + "/xdg").c_str(), TRUE);

  g_setenv("PATH", "/nonexistent", TRUE);
  ASSERT_TRUE(AutostartFiles::for_this_program().set_enabled(true));
  std::string text = dir.read(kOurs);
  EXPECT_NE(text.find("Exec=" + quote_exec_argument(self) + " --autostart\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TryExec=" + self + "\n"), std::string::npos) << text;

  g_setenv("PATH", ("/nonexistent:" + dir.str() + "/bin").c_str(), TRUE);
  ASSERT_TRUE(AutostartFiles::for_this_program().set_enabled(true));
  text = dir.read(kOurs);
  EXPECT_NE(text.find("Exec=pellix-toolbar --autostart\n"), std::string::npos) << text;
  EXPECT_NE(text.find("TryExec=pellix-toolbar\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(self), std::string::npos) << text;
  EXPECT_TRUE(AutostartFiles::for_this_program().enabled().value());
}

TEST(Autostart, ExecArgumentsAreQuotedForTheDesktop) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/pellix-toolbar", "/usr/bin/pellix-toolbar"},
      {"/opt/a b/x", "\"/opt/a b/x\""},
      {"/opt/$HOME/x", "\"/opt/\\$HOME/x\""},
      {"/opt/a\"b\\c`d", "\"/opt/a\\\"b\\\\c\\`d\""},
      {"/opt/100%/x", "/opt/100%%/x"},
      {"", "\"\""},
  };
  for (const auto& [raw, quoted] : cases) EXPECT_EQ(quote_exec_argument(raw), quoted) << raw;
}

TEST(Autostart, FaultsAreReportedAndNothingElseIsTouched) {
  {
    // A folder of our name is neither replaced nor removed.
    TempDir dir;
    dir.write(std::string(kOurs) + "/inside", "x");
    auto files = files_in(dir);
    for (bool on : {true, false}) {
      auto written = files.set_enabled(on);
      ASSERT_FALSE(written);
      EXPECT_NE(written.error().find("org.pellix.Toolbar.desktop"), std::string::npos) << written.error();
    }
    EXPECT_EQ(dir.read(std::string(kOurs) + "/inside"), "x");
  }
  {
    // A symbolic link of our name is replaced by our file; its target stays.
    TempDir dir;
    dir.write("elsewhere.desktop", "[Desktop Entry]\nHidden=true\n");
    fs::create_directories(dir.path() / "home/autostart");
    fs::create_symlink(dir.path() / "elsewhere.desktop", dir.path() / kOurs);
    auto files = files_in(dir);
    EXPECT_EQ(files.enabled().value(), false);
    ASSERT_TRUE(files.set_enabled(true));
    EXPECT_FALSE(fs::is_symlink(dir.path() / kOurs));
    EXPECT_EQ(dir.read("elsewhere.desktop"), "[Desktop Entry]\nHidden=true\n");
    EXPECT_TRUE(files.enabled().value());
    // Turned off, a link is removed, never its target.
    fs::remove(dir.path() / kOurs);
    fs::create_symlink(dir.path() / "elsewhere.desktop", dir.path() / kOurs);
    ASSERT_TRUE(files.set_enabled(false));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / kOurs)));
    EXPECT_TRUE(fs::exists(dir.path() / "elsewhere.desktop"));
  }
  {
    // A configuration home that is a file: no folder can be made in it.
    TempDir dir;
    dir.write("home", "not a folder");
    auto written = files_in(dir).set_enabled(true);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("autostart"), std::string::npos) << written.error();
  }
  if (::geteuid() != 0) {
    // Root writes anywhere: a read-only folder only stops other users.
    TempDir dir;
    fs::create_directories(dir.path() / "home/autostart");
    ::chmod((dir.path() / "home/autostart").c_str(), 0500);
    auto written = files_in(dir).set_enabled(true);
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().empty());
  }
}

TEST(Autostart, WriteFailuresSayWhyBeforeWhere) {
  // The page shows the text on one line after a sentence of its own: the
  // system's reason comes first and the path after it, never GLib's name
  // of its temporary file.
  enum Where { Folder, Entry };
  struct Case {
    const char* name;
    // Prepares the folders and answers the configuration home to use.
    std::function<std::string(const TempDir&)> prepare;
    bool on;
    std::string reason;
    Where where;
    bool needs_user;  // root writes into read-only folders
  };
  auto home = [](const TempDir& d) { return d.str() + "/home"; };
  const Case cases[] = {
      {"the autostart folder is a file",
       [&](const TempDir& d) {
         d.write("home/autostart", "x");
         return home(d);
       },
       true, g_strerror(ENOTDIR), Folder, false},
      {"the autostart folder is a file, turned off",
       [&](const TempDir& d) {
         d.write("home/autostart", "x");
         return home(d);
       },
       false, g_strerror(ENOTDIR), Entry, false},
      {"a folder of our entry's name",
       [&](const TempDir& d) {
         d.write(std::string(kOurs) + "/x", "");
         return home(d);
       },
       true, "a folder has our entry's name", Entry, false},
      // The folder can be made, but no file in it has a name short enough
      // for the system: the one failure of the write itself root meets too.
      {"a path too long for a file in the folder",
       [](const TempDir& d) {
         // A home whose autostart folder's path is 20 bytes short of PATH_MAX.
         const size_t length = PATH_MAX - 20 - std::string("/autostart").size();
         std::string deep = d.str();
         while (deep.size() + 210 < length) deep += "/" + std::string(200, 'd');
         deep += "/" + std::string(length - deep.size() - 1, 'e');
         fs::create_directories(deep + "/autostart");
         return deep;
       },
       true, g_strerror(ENAMETOOLONG), Entry, false},
      {"a read-only autostart folder",
       [&](const TempDir& d) {
         fs::create_directories(d.path() / "home/autostart");
         ::chmod((d.path() / "home/autostart").c_str(), 0500);
         return home(d);
       },
       true, g_strerror(EACCES), Entry, true},
  };
  for (const auto& c : cases) {
    if (c.needs_user && ::geteuid() == 0) continue;
    TempDir dir;
    std::string config_home = c.prepare(dir);
    auto written = AutostartFiles(config_home, {}, kProgram).set_enabled(c.on);
    ASSERT_FALSE(written) << c.name;
    std::string path = config_home + "/autostart" + (c.where == Entry ? "/org.pellix.Toolbar.desktop" : "");
    EXPECT_EQ(written.error(), c.reason + " (" + path + ")") << c.name;
  }
}

// Entries are read at every start: one that is a FIFO, or huge, must
// neither block the bar nor be loaded whole; it starts nothing.
TEST(Autostart, EntriesThatAreNotSmallFilesAreNotRead) {
  const std::string padding = "# " + std::string(300 * 1024, 'x') + "\n";
  struct Case {
    const char* name;
    const char* fifo;  // made a FIFO; the other file holds an enabled entry
    std::string ours;
  };
  const Case cases[] = {
      {"ours a FIFO", kOurs, ""},
      {"system entry a FIFO", kSystem, ""},
      {"ours huge", nullptr, kEnabled + padding + "X-GNOME-Autostart-enabled=true\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write(kOurs, c.ours.empty() ? kEnabled : c.ours);
    dir.write(kSystem, kEnabled);
    std::string fifo = (dir.path() / (c.fifo ? c.fifo : kSystem)).string();
    if (c.fifo) {
      fs::remove(fifo);
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      if (std::string(c.fifo) == kSystem) fs::remove(dir.path() / kOurs);
    }
    auto on = unblocked(fifo, [&] { return files_in(dir).enabled(); });
    EXPECT_EQ(on.value(), false) << c.name;
  }
  // A link of our name to a FIFO is no better.
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_directories((dir.path() / kOurs).parent_path());
  fs::create_symlink(dir.path() / "fifo", dir.path() / kOurs);
  EXPECT_EQ(unblocked((dir.path() / "fifo").string(), [&] { return files_in(dir).enabled(); }).value(), false);
}
