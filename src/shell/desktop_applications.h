// Starting installed desktop entries the way the desktop's own launchers do,
// and drawing their icons.
#pragma once

#include <memory>

#include "core/platform.h"

namespace pellix::shell {

// Starts the entry with the display's launch context (startup
// notification), in a session of its own, in the home folder unless the
// entry has a Path, without our own variables; then asks the user's systemd,
// without waiting, to put it in a scope of its own.
Status launch_desktop_entry(const std::string& desktop_id, const std::vector<std::string>& uris);
// The entry's action `action` the same way: through D-Bus for a program
// that is activated so (its org.freedesktop.Application's ActivateAction,
// answered once the program has), else the action's own command line in
// place of the entry's, answered at once.
void launch_desktop_action(const std::string& desktop_id, const std::string& action, Applications::Launched done);

class IconCache;

class DesktopApplications final : public Applications {
public:
  DesktopApplications();
  ~DesktopApplications() override;
  Status launch(const std::string& desktop_id, const std::vector<std::string>& uris) override {
    return launch_desktop_entry(desktop_id, uris);
  }
  void launch_action(const std::string& desktop_id, const std::string& action, Launched done) override {
    launch_desktop_action(desktop_id, action, std::move(done));
  }
  void icon_png(const std::string& desktop_id, int size, int scale, IconDone done) override;

private:
  std::unique_ptr<IconCache> icons_;
};

} // namespace pellix::shell
