// The desktop's GlobalShortcuts portal (org.freedesktop.portal.Desktop):
// a session, one shortcut bound in it, and its presses. On a native
// Wayland desktop this is the only way a program gets a global key.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

#include "core/glib_ptr.h"
#include "shell/dbus_ids.h"
#include "shell/portal_registry.h"

namespace pellix::shell {

class ShortcutPortal {
public:
  static constexpr std::chrono::seconds kTimeout{5};

  struct Outcome {
    // "bound", "refused", "timeout" or "absent" (no portal, or one
    // without global shortcuts).
    std::string status;
    // What the desktop says triggers the shortcut now.
    std::string trigger;
    std::string message;
  };

  // `activated` at each press of the bound shortcut; `trigger_changed`
  // when the user changes it in the desktop's settings. Both on the main
  // thread. Without a bus every bind answers "absent". `timeout` is how
  // long a bind waits for the desktop before it answers "timeout".
  ShortcutPortal(GDBusConnection* bus, std::function<void()> activated,
                 std::function<void(const std::string&)> trigger_changed,
                 std::chrono::milliseconds timeout = kTimeout);
  ~ShortcutPortal();
  ShortcutPortal(const ShortcutPortal&) = delete;
  ShortcutPortal& operator=(const ShortcutPortal&) = delete;

  // Whether a bind is waiting for the desktop.
  bool busy() const { return request_ != nullptr; }

  // Binds `accelerator` (GTK's notation, offered to the desktop as the
  // preferred trigger) in a new session, which replaces the current one
  // once bound; the current one stays otherwise. `answered` runs on the
  // main thread with the outcome, at the latest after the timeout ("timeout").
  // With `keep_late`, an answer after that still counts and `answered` runs
  // again with it; otherwise a late session is closed.
  void bind(const std::string& accelerator, bool keep_late, std::function<void(const Outcome&)> answered);

private:
  struct Request;
  static void session_created_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept;
  static void bind_sent_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept;
  static void response_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) noexcept;
  static void portal_signal_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                               GVariant* parameters, gpointer self) noexcept;
  void timed_out() noexcept;

  // The object path of the request whose handle token is `token`.
  std::string request_path(const std::string& token) const;
  void create_session();
  void call(const char* method, GVariant* parameters, GAsyncReadyCallback done);
  void expect_response(const std::string& token);
  void responded(guint32 code, GVariant* results);
  void call_failed(const GError* error);
  void finish(const Outcome& outcome);
  void close_session(const std::string& handle);

  RefPtr<GDBusConnection> bus_;
  RefPtr<GCancellable> cancellable_;
  std::function<void()> activated_;
  std::function<void(const std::string&)> trigger_changed_;
  std::chrono::milliseconds timeout_length_;
  SignalSubscription portal_signals_;
  OneShotTimer timeout_;
  unsigned next_token_ = 0;
  // The session whose shortcut is bound now; empty while none is.
  std::string session_;
  Request* request_ = nullptr;
  // Our application ID told to the host registry (shell/portal_registry.h).
  PortalWait registration_;
  bool registered_ = false;
};

} // namespace pellix::shell
