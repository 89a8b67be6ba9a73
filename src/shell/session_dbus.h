// The session's actions through the desktop's services on D-Bus: the
// screensaver and the session manager on the session bus, logind on the
// system bus. Every call is asynchronous: the main loop never waits for a
// desktop that does not answer.
#pragma once

#include <chrono>

#include "core/session.h"

namespace pellix::shell {

class DbusSessionControl final : public SessionControl {
public:
  // `timeout`: how long a session service may take to answer. Logind is
  // given no limit: it answers after the user's authorisation, which it
  // asks for interactively.
  explicit DbusSessionControl(std::chrono::milliseconds timeout = kDefaultTimeout) : timeout_(timeout) {}

  // Lock: the session's screensaver, else logind's LockSession. Log out:
  // the session manager the desktop has (GNOME, KDE, Xfce), else logind's
  // TerminateSession. Suspend, reboot, power off: logind, interactively, so
  // that the desktop may ask for authorisation. Each service is tried in
  // that order while the ones before it are absent from their bus.
  void request(SessionAction action, Done done) override;

  static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

private:
  std::chrono::milliseconds timeout_;
};

} // namespace pellix::shell
