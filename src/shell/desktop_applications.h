// Starting installed desktop entries the way the desktop's own launchers do,
// and drawing their icons.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "core/glib_ptr.h"
#include "core/platform.h"
#include "shell/entry_command.h"

namespace pellix::shell {

// The icon a reading's file names (its Icon=), read through the bounded
// reader; null without one. Never through a GDesktopAppInfo: GIO reads
// every mimeapps.list, its lock held, before it makes one.
RefPtr<GIcon> desktop_file_icon(const DesktopFile& entry);

// Starts the entry with the display's launch context (startup
// notification), in a session of its own, in the home folder unless the
// entry has a Path, without our own variables; then asks the user's systemd,
// without waiting, to put it in a scope of its own. When a list GIO reads
// before it makes any GDesktopAppInfo is not a sound file (a FIFO would
// hold the main thread for ever), the command line is started by hand, the
// same way but without startup notification. The file is read, and GIO's
// entry made, on the task pool; `done` is told on the main thread.
void launch_desktop_entry(const DesktopFile& entry, const std::vector<std::string>& uris, Applications::Started done);
// The entry's action `action` the same way: through D-Bus for a program
// that is activated so (its org.freedesktop.Application's ActivateAction,
// answered once the program has: app_not_found when nothing owns its name
// nor can start it), else the action's own command line in place of the
// entry's, answered once started (launch_failed when it could not be).
void launch_desktop_action(const DesktopFile& entry, const std::string& action, Applications::Launched done);

class IconCache;

class DesktopApplications final : public Applications {
public:
  DesktopApplications();
  ~DesktopApplications() override;
  void launch(const DesktopFile& entry, const std::vector<std::string>& uris, Started done) override {
    launch_desktop_entry(entry, uris, std::move(done));
  }
  void launch_action(const DesktopFile& entry, const std::string& action, Launched done) override {
    launch_desktop_action(entry, action, std::move(done));
  }
  void icon_png(const DesktopFile& entry, int size, int scale, IconDone done) override;

private:
  std::unique_ptr<IconCache> icons_;
};

} // namespace pellix::shell
