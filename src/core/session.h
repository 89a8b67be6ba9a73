// The desktop session as command bodies see it: its clipboard, and the
// session's own actions (lock, log out, suspend, restart, power off). The
// shell implements them over GTK and D-Bus; the unit tests fake them.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pellix {

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Puts `text` on the desktop's clipboard (what Ctrl+V pastes), and keeps
  // it there while the program runs or until something else is copied.
  virtual Status set_text(const std::string& text) = 0;
};

enum class SessionAction { Lock, Logout, Suspend, Reboot, PowerOff };

// The page's word for each action ("lock", "logout", "suspend", "reboot",
// "poweroff"); nothing for any other word.
std::optional<SessionAction> session_action_named(std::string_view name);

class SessionControl {
public:
  using Done = std::move_only_function<void(std::expected<void, Failure>)>;
  virtual ~SessionControl() = default;
  // Asks the desktop's service for `action`; `done` runs once, on the main
  // thread, when a service accepted it, or with the failure:
  // session_unavailable (no service to ask, or none answered) or
  // session_refused (the service said no, or was not allowed to).
  virtual void request(SessionAction action, Done done) = 0;
};

} // namespace pellix
