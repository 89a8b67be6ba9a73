/*
 * Holds one constant table of actions and derives from it the shell's actions, the tray's menu and
 * the lookup by name. A tray item's id is the action's name, which run_host_action takes back when
 * the item is chosen. A new row therefore needs no further code in these functions.
 */
#include "host/host_actions.h"

#include "commands/commands.h"

namespace pellix {

namespace {

void toggle(App& app) {
  Window* bar = app.window("main");
  // A missing window counts as hidden, so bar_reveal runs.
  if (bar && bar->is_visible())
    bar_hide(app);
  else
    bar_reveal(app);
}

void quit(App& app) { app.exit(0); }

// The two flags are desktop_entry, then needs_running: "hide" has false, true, so it is kept out
// of the desktop entry and starts nothing.
constexpr HostAction kActions[] = {
    {"show", "Show the bar (the default)", "Afficher Pellix Toolbar", true, false, bar_reveal},
    {"hide", "Hide the bar", "", false, true, bar_hide},
    {"toggle", "Show the bar if hidden, hide it otherwise", "", false, false, toggle},
    // What the global shortcut does, for desktops that give no shortcut to
    // programs: the user binds `pellix-toolbar --focus` there instead.
    {"focus", "Show the bar and give it the keyboard", "", true, false, focus_search},
    {"quit", "End the running instance", "Quitter", true, true, quit},
};

} // namespace

std::span<const HostAction> host_actions() { return kActions; }

void run_host_action(App& app, std::string_view name) {
  for (const auto& action : kActions)
    if (action.name == name) return action.run(app);
}

std::vector<shell::AppAction> application_actions() {
  std::vector<shell::AppAction> actions;
  for (const auto& action : kActions)
    actions.push_back({std::string(action.name), std::string(action.help), action.needs_running});
  return actions;
}

std::vector<shell::TrayMenuItem> tray_menu() {
  std::vector<shell::TrayMenuItem> menu;
  // Keeps the table's order: "show" comes first, then "quit".
  for (const auto& action : kActions)
    if (!action.tray_text.empty()) menu.push_back({std::string(action.name), std::string(action.tray_text)});
  return menu;
}

} // namespace pellix
