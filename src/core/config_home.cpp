#include "core/config_home.h"

#include <string_view>

#include <glib.h>

namespace pellix {

namespace {

// An XDG base directory: the variable when absolute, else `fallback` under HOME.
Result<std::string> base_directory(const char* variable, const char* fallback) {
  const char* xdg = g_getenv(variable);
  // A relative value is invalid for XDG and ignored.
  if (xdg && xdg[0] == '/') return std::string(xdg);
  const char* home = g_getenv("HOME");
  if (!home || !*home) home = g_get_home_dir();
  if (!home || home[0] != '/') return fail("unknown path");
  return std::string(home) + fallback;
}

} // namespace

Result<std::string> user_config_home() { return base_directory("XDG_CONFIG_HOME", "/.config"); }

Result<std::string> user_state_home() { return base_directory("XDG_STATE_HOME", "/.local/state"); }

Result<std::string> user_data_home() { return base_directory("XDG_DATA_HOME", "/.local/share"); }

std::vector<std::string> absolute_entries(std::string_view rest) {
  std::vector<std::string> dirs;
  while (!rest.empty()) {
    auto colon = rest.find(':');
    std::string_view piece = rest.substr(0, colon);
    if (!piece.empty() && piece.front() == '/') dirs.emplace_back(piece);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return dirs;
}

std::vector<std::string> system_config_dirs() {
  const char* list = g_getenv("XDG_CONFIG_DIRS");
  // Relative entries are invalid in the XDG lists and ignored.
  return absolute_entries(list && *list ? list : "/etc/xdg");
}

std::vector<std::string> system_data_dirs() {
  const char* list = g_getenv("XDG_DATA_DIRS");
  return absolute_entries(list && *list ? list : "/usr/local/share:/usr/share");
}

} // namespace pellix
