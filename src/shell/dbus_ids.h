// Holders of what the shell registers on the session bus, released when
// they go (core/glib_ptr.h holds the GLib ones; these need GIO).
#pragma once

#include <gio/gio.h>

#include "core/glib_ptr.h"

namespace pellix::shell {

// A D-Bus signal subscription on a connection that outlives it.
using SignalSubscription = IdOn<GDBusConnection, g_dbus_connection_signal_unsubscribe>;
// A watch of a bus name.
using NameWatch = Id<g_bus_unwatch_name>;

// The desktop portal, whose interfaces several parts of the shell call.
inline constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

} // namespace pellix::shell
