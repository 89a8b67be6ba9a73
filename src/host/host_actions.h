// What the running bar does when asked from outside its page: the tray's
// menu, a second start's command line, `gapplication action`, the desktop
// entry's actions and the signals a session sends. Every way in names an
// action of one table, so that each does the same.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/platform.h"
#include "shell/application.h"

namespace pellix {

inline constexpr const char* kTrayId = "main-tray";
inline constexpr const char* kTrayTitle = "Pellix Toolbar";
// The full-colour icon of the hicolor theme (data/icons/hicolor/): a
// symbolic one stays dark on the panels that do not recolour it, which are
// most of the dark ones.
inline constexpr const char* kTrayIcon = "org.pellix.Toolbar";

struct HostAction {
  // The application's action (GAction) and its command-line option.
  std::string_view name;
  std::string_view help;
  // Its item in the tray's menu; empty when the menu has none.
  std::string_view tray_text;
  // Offered among the desktop entry's actions, which activate the
  // application's action of the same name.
  bool desktop_entry = false;
  // Asked of an instance that does not run, it starts nothing.
  bool needs_running = false;
  void (*run)(App& app) = nullptr;
};

// Every action, in the order of the command line's help.
std::span<const HostAction> host_actions();

// Runs the action of that name; any other name is ignored.
void run_host_action(App& app, std::string_view name);

// The actions as the shell registers them, and the tray's menu.
std::vector<shell::AppAction> application_actions();
std::vector<shell::TrayMenuItem> tray_menu();

} // namespace pellix
