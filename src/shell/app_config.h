// The declared configuration the shell builds the application from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellix::shell {

struct WindowConfig {
  std::string label;
  std::string page;  // path under the page root, e.g. "index.html"
  std::string title;
  int width = 800;   // logical pixels
  int height = 600;
  std::optional<std::pair<int, int>> position;  // logical; none when centred
  bool centered = false;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focused = true;
  // Created when the program is started at login too (`--autostart`).
  bool at_login = true;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the per-user directories
  std::string scheme = "pellix";
  std::string resource_root;   // GResource prefix of the page files
  std::string icon_resource;   // GResource path of the default window icon; empty if none
  std::vector<WindowConfig> windows;
  // --help: one line under the usage, and a last paragraph after the options.
  std::string help_summary;
  std::string help_footer;
};

} // namespace pellix::shell
