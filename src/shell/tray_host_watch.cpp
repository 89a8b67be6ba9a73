/*
 * Keeps available_ in step with the watcher's IsStatusNotifierHostRegistered property. When the
 * watcher's name appears or it emits a signal, refresh asks for the property without blocking and
 * answered_cb stores the answer; when the name vanishes, the flag drops to false. The callbacks
 * hold a raw pointer to this object, so the destructor has to stop them.
 */
#include "shell/tray_host_watch.h"

namespace pellix::shell {

namespace {

// Serves as both the bus name and the interface whose property is read.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

} // namespace

TrayHostWatch::TrayHostWatch(GDBusConnection* bus) {
  if (bus == nullptr) return;
  bus_ = make_ref(bus);
  cancellable_ = take_ref(g_cancellable_new());
  // GLib also reports a name that is already owned, so a watcher running before us triggers the
  // first refresh.
  watch_.reset(g_bus_watch_name_on_connection(bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, appeared_cb,
                                              vanished_cb, this, nullptr));
  // Hosts come and go while the watcher stays: its signals say when, and
  // not every watcher also reports the property as changed.
  signals_ = SignalSubscription(bus, g_dbus_connection_signal_subscribe(bus, kWatcher, nullptr, nullptr, kWatcherPath,
                                                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, changed_cb,
                                                                       this, nullptr));
}

TrayHostWatch::~TrayHostWatch() {
  if (bus_ == nullptr) return;
  // A call still under way completes later with G_IO_ERROR_CANCELLED, which answered_cb recognises
  // before it touches `self`.
  g_cancellable_cancel(cancellable_.get());
  watch_.reset();
  signals_.reset();
}

void TrayHostWatch::appeared_cb(GDBusConnection*, const gchar*, const gchar*, gpointer self) noexcept {
  static_cast<TrayHostWatch*>(self)->refresh();
}

void TrayHostWatch::vanished_cb(GDBusConnection*, const gchar*, gpointer self) noexcept {
  static_cast<TrayHostWatch*>(self)->available_ = false;
}

// The signal's content is ignored; the property is read afresh each time.
void TrayHostWatch::changed_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                               gpointer self) noexcept {
  static_cast<TrayHostWatch*>(self)->refresh();
}

void TrayHostWatch::refresh() {
  // Waits at most 2000 ms. A reply of another type than "(v)" comes back as an error, so
  // answered_cb can unpack it unchecked.
  g_dbus_connection_call(bus_.get(), kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 2000, cancellable_.get(), answered_cb, this);
}

void TrayHostWatch::answered_cb(GObject* bus, GAsyncResult* result, gpointer self) noexcept {
  GErrorOut error;
  VariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // Any other failure, a timeout included, counts as no host.
  if (answer == nullptr) {
    // A cancelled call means the watch is gone: `self` must not be touched.
    if (!error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
      static_cast<TrayHostWatch*>(self)->available_ = false;
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(answer.get(), "(v)", &value);
  // Unpacking gave us a reference of our own, released here on leaving.
  VariantPtr held(value);
  // The type is tested first because g_variant_get_boolean accepts only a boolean; another type
  // reads as false.
  static_cast<TrayHostWatch*>(self)->available_ =
      g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
}

} // namespace pellix::shell
