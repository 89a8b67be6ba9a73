/*
 * Maps a tray item's id to its effect; unknown ids do nothing.
 */
#include "host/tray_handlers.h"

#include "commands/commands.h"

namespace pellix {

void tray_menu_activated(App& app, const std::string& id) {
  if (id == kMenuShowId)
    bar_reveal(app);
  else if (id == kMenuQuitId)
    app.exit(0);
}

} // namespace pellix
