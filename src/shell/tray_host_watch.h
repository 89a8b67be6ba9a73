// Whether anyone on the session bus shows tray icons: a StatusNotifier host
// registered with the watcher. Desktops without one (GNOME's default) leave a
// tray icon invisible, so the bar must not count on it to come back.
#pragma once

#include <gio/gio.h>

#include "core/glib_ptr.h"
#include "shell/dbus_ids.h"

namespace pellix::shell {

class TrayHostWatch {
public:
  // Starts watching on `bus`; without a bus nobody shows a tray.
  explicit TrayHostWatch(GDBusConnection* bus);
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  bool available() const { return available_; }

private:
  static void appeared_cb(GDBusConnection*, const gchar*, const gchar* owner, gpointer self) noexcept;
  static void vanished_cb(GDBusConnection*, const gchar*, gpointer self) noexcept;
  static void changed_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                         gpointer self) noexcept;
  static void answered_cb(GObject* bus, GAsyncResult* result, gpointer self) noexcept;
  void refresh();

  RefPtr<GDBusConnection> bus_;
  RefPtr<GCancellable> cancellable_;
  NameWatch watch_;
  SignalSubscription signals_;
  bool available_ = false;
};

} // namespace pellix::shell
