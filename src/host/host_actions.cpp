#include "host/host_actions.h"

#include "commands/commands.h"
#include "shell/page_operations.h"

namespace pellix {

void desktop_action(App& app, const std::string& action) {
  if (action == "show") {
    bar_reveal(app);
  } else if (action == "focus") {
    // What the global shortcut does, for desktops that give no shortcut to
    // programs: the user binds `pellix-toolbar --focus` there instead.
    focus_search(app);
  } else if (action == "hide") {
    bar_hide(app);
  } else if (action == "toggle") {
    auto* bar = dynamic_cast<shell::PageWindow*>(app.window("main"));
    if (bar && bar->is_visible())
      bar_hide(app);
    else
      bar_reveal(app);
  } else if (action == "quit") {
    app.exit(0);
  }
}

} // namespace pellix
