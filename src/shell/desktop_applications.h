// Starting installed desktop entries the way the desktop's own launchers do,
// and drawing their icons.
#pragma once

#include <memory>

#include <gio/gdesktopappinfo.h>

#include "core/glib_ptr.h"
#include "core/platform.h"

namespace pellix::shell {

// The entry of a reading's file, read through the bounded reader (a regular
// file of a sane size); null when it is no longer one. For what the entry
// shows (its icon); starting it goes through the functions below.
RefPtr<GDesktopAppInfo> read_desktop_file(const DesktopFile& entry);

// Starts the entry with the display's launch context (startup
// notification), in a session of its own, in the home folder unless the
// entry has a Path, without our own variables; then asks the user's systemd,
// without waiting, to put it in a scope of its own.
Status launch_desktop_entry(const DesktopFile& entry, const std::vector<std::string>& uris);
// The entry's action `action` the same way: through D-Bus for a program
// that is activated so (GIO's g_desktop_app_info_launch_action), else the
// action's own command line in place of the entry's.
Status launch_desktop_action(const DesktopFile& entry, const std::string& action);

class IconCache;

class DesktopApplications final : public Applications {
public:
  DesktopApplications();
  ~DesktopApplications() override;
  Status launch(const DesktopFile& entry, const std::vector<std::string>& uris) override {
    return launch_desktop_entry(entry, uris);
  }
  Status launch_action(const DesktopFile& entry, const std::string& action) override {
    return launch_desktop_action(entry, action);
  }
  void icon_png(const DesktopFile& entry, int size, int scale, IconDone done) override;

private:
  std::unique_ptr<IconCache> icons_;
};

} // namespace pellix::shell
