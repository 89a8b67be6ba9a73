/*
 * Checks how the configuration, state and system folders are worked out from environment
 * variables. The first three tests walk a table of cases, set the variables through ScopedEnv and
 * compare what the lookup returns. The last test follows the same lookup into the path of the
 * autostart entry.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <optional>
#include <string>

#include "core/config_home.h"
#include "scoped_env.h"
#include "services/autostart.h"

using namespace pellix;
using pellix::testing::ScopedEnv;

namespace {

TEST(ConfigHome, ReadFromTheEnvironmentAsItIsNow) {
  // GLib remembers the home it saw first; ours must follow a later HOME.
  (void)g_get_home_dir();
  struct Case {
    const char* what;
    std::optional<std::string> xdg, home;
    std::string expected;  // "" for an error
  };
  const Case cases[] = {
      {"absolute XDG_CONFIG_HOME", "/cfg/here", "/home/a", "/cfg/here"},
      {"relative XDG_CONFIG_HOME is ignored", "cfg", "/home/b", "/home/b/.config"},
      {"empty XDG_CONFIG_HOME", "", "/home/c", "/home/c/.config"},
      {"no XDG_CONFIG_HOME", std::nullopt, "/home/d", "/home/d/.config"},
      {"relative HOME", std::nullopt, "home", ""},
  };
  // A relative or empty XDG_CONFIG_HOME counts as unset, so "cfg" with HOME "/home/b" gives
  // "/home/b/.config". A relative HOME has no further fallback and must give an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
    auto got = user_config_home();
    if (c.expected.empty()) {
      EXPECT_FALSE(got);
      continue;
    }
    // ASSERT leaves the test here on an error, so the next line never dereferences a failed
    // result.
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.expected);
  }
}

TEST(ConfigHome, StateHomeFollowsXdgStateHomeElseHome) {
  (void)g_get_home_dir();
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;  // "" for an error
  };
  const Case cases[] = {
      {"/state/here", "/home/a", "/state/here"},
      {"state", "/home/b", "/home/b/.local/state"},
      {"", "/home/c", "/home/c/.local/state"},
      {std::nullopt, "/home/d", "/home/d/.local/state"},
      {std::nullopt, "home", ""},
  };
  // The configuration's variable never leaks into the state's folder.
  ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_STATE_HOME", c.xdg), home("HOME", c.home);
    auto got = user_state_home();
    // "(unset)" keeps a missing variable apart from an empty one in the failure message.
    SCOPED_TRACE(c.xdg.value_or("(unset)") + " " + c.home.value_or("(unset)"));
    if (c.expected.empty()) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.expected);
  }
}

TEST(ConfigHome, SystemFoldersKeepTheirAbsoluteEntriesInOrder) {
  struct Case {
    std::optional<std::string> dirs;
    std::vector<std::string> expected;
  };
  // "/b:relative::/a" loses its relative and empty entries and keeps "/b" before "/a", unsorted.
  // The default "/etc/xdg" stands in for an unset or empty variable only; a list with nothing
  // absolute gives no folders.
  const Case cases[] = {
      {std::nullopt, {"/etc/xdg"}},
      {"", {"/etc/xdg"}},
      {"/b:relative::/a", {"/b", "/a"}},
      {"relative", {}},
  };
  for (const auto& c : cases) {
    ScopedEnv dirs("XDG_CONFIG_DIRS", c.dirs);
    EXPECT_EQ(system_config_dirs(), c.expected) << c.dirs.value_or("(unset)");
  }
}

TEST(ConfigHome, TheAutostartEntryLivesInTheSameHomeAsTheSettings) {
  (void)g_get_home_dir();
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt), home("HOME", "/home/moved");
  EXPECT_EQ(AutostartFiles::for_this_program().user_file(), "/home/moved/.config/autostart/org.pellix.Toolbar.desktop");
  // No home: no entry of ours (and set_enabled writes nothing; not called
  // here, where a fault would write into the real home).
  ScopedEnv lost("HOME", "nowhere");
  // XDG_CONFIG_HOME is still unset by the guard above, so the relative HOME leaves no folder to
  // build on.
  EXPECT_EQ(AutostartFiles::for_this_program().user_file(), "");
}

} // namespace
