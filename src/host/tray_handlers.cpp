#include "host/tray_handlers.h"

#include "commands/commands.h"

namespace pellix {

void tray_menu_activated(App& app, const std::string& id) {
  if (id == kMenuShowId)
    bar_reveal(app);
  else if (id == kMenuQuitId)
    app.exit(0);
}

void tray_icon_event(App& app, const TrayEvent& event) {
  // Only a released left click reveals; presses, double clicks and hovering
  // must not fight with the desktop's own handling of the icon.
  if (event.kind == TrayEventKind::Click && event.button == TrayButton::Left && event.released) bar_reveal(app);
}

} // namespace pellix
