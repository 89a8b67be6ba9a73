// Who we are, told to the desktop portal's host registry
// (org.freedesktop.host.portal.Registry.Register) before any other portal
// call on a connection: the portal refuses the registration once the same
// connection has asked it anything else, and then knows the program by no
// application ID. Every part of the shell that calls the portal waits here
// first, whichever of them asks first.
#pragma once

#include <gio/gio.h>

#include <functional>

#include "core/glib_ptr.h"

namespace pellix::shell {

// A wait for the registration on one connection; dropping it drops the
// wait, so that its `ready` never runs for an owner that is gone.
class PortalWait {
public:
  PortalWait() = default;
  PortalWait(GDBusConnection* bus, unsigned id);
  PortalWait(PortalWait&& other) noexcept;
  PortalWait& operator=(PortalWait&& other) noexcept;
  ~PortalWait();
  // Whether it still waits.
  explicit operator bool() const { return id_ != 0; }

private:
  void reset();
  RefPtr<GDBusConnection> bus_;
  unsigned id_ = 0;
};

// Runs `ready` on the main thread once the registration on `bus` has been
// answered, refused or left unanswered for a few seconds (the portal is
// asked all the same then), and at once when that is already so. The
// first wait on a connection sends the registration; a sandboxed program
// is known by its sandbox and sends none.
[[nodiscard]] PortalWait after_portal_registration(GDBusConnection* bus, std::function<void()> ready);

} // namespace pellix::shell
