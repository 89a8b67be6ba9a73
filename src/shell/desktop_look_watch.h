// The desktop's look as the bar follows it, read where the desktop keeps
// it: the Settings portal (org.freedesktop.appearance color-scheme, and
// org.gnome.desktop.interface font-name and text-scaling-factor, which
// reach programs there even where GTK does not see them), else GTK's own
// settings; the locale's languages from GLib. Changes of either are
// watched for the whole run.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop_look.h"
#include "core/glib_ptr.h"
#include "shell/dbus_ids.h"
#include "shell/portal_registry.h"

namespace pellix::shell {

// The portal's color-scheme (a uint32, possibly wrapped in variants as
// older portals answer Read): "dark" for 1, "light" for 2, nothing for "no
// preference" or a value of another type.
std::optional<std::string> portal_color_scheme(GVariant* value);
// The portal's text-scaling-factor (a double): nothing for another type.
std::optional<double> portal_text_scale(GVariant* value);
// A string setting (font-name): nothing for another type or an empty one.
std::optional<std::string> portal_string(GVariant* value);
// GTK's preference: dark when the application prefers it or the theme's
// name says so ("Adwaita-dark", "Arc-Dark", "Adwaita:dark").
std::string gtk_color_scheme(bool prefer_dark, const char* theme_name);
// gtk-xft-dpi (1024 × dots per inch; -1 or 0 for the default 96) as a
// text scaling.
double xft_dpi_scale(int xft_dpi);
// A text from the desktop (the environment, GTK's settings, the portal)
// as it may travel to the page: valid UTF-8, each invalid sequence
// replaced by U+FFFD; "" for none.
std::string valid_text(const char* text);
// A Pango font description ("Cantarell 11", "DejaVu Sans Bold 10") as a
// family and a size in points (0 when it names none).
std::pair<std::string, double> font_of(const char* description);

class DesktopLookWatch final : public DesktopLook {
public:
  using Changed = std::function<void(const DesktopLookState&)>;
  // However fast the desktop changes, the page is told at most once in
  // this time, of the last state: a storm of changes would otherwise
  // redraw and re-zoom the page for each one.
  static constexpr std::chrono::milliseconds kAnnounceGap{250};

  explicit DesktopLookWatch(Changed changed);
  ~DesktopLookWatch() override;
  DesktopLookWatch(const DesktopLookWatch&) = delete;
  DesktopLookWatch& operator=(const DesktopLookWatch&) = delete;

  // Reads GTK's settings (GTK must be initialised) and follows the portal
  // on the session bus (none: GTK's settings alone).
  void start();
  // Follows the Settings portal on `bus`: reads it once our application ID
  // is told to the portal (shell/portal_registry.h), then takes its changes,
  // from the portal's owner only. `changed` runs on the main thread when
  // the state differs from the one last told, at most once per kAnnounceGap.
  void follow_portal(GDBusConnection* bus);
  // The state last told: what the page, its zoom and the bar's window
  // follow, so that they all agree while a change waits to be told.
  DesktopLookState state() const override { return announced_; }

private:
  void update();
  void announce();
  void read_portal(std::size_t key, bool read_one, unsigned changes_seen);
  void take(const char* ns, const char* key, GVariant* value, bool from_signal);
  static void gtk_changed_cb(GObject*, GParamSpec*, gpointer self) noexcept;
  static void read_done_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept;
  static void setting_changed_cb(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer self) noexcept;
  static void portal_appeared_cb(GDBusConnection*, const gchar*, const gchar* owner, gpointer self) noexcept;
  static void portal_vanished_cb(GDBusConnection*, const gchar*, gpointer self) noexcept;
  void announce_later() noexcept;

  Changed changed_;
  // The state as the desktop last said it.
  DesktopLookState state_;
  // What `changed` was last given, and when (monotonic µs; 0: never).
  DesktopLookState announced_;
  gint64 announced_at_ = 0;
  OneShotTimer announce_timer_;
  // What the portal said, when it said something usable.
  std::optional<std::string> portal_scheme_;
  std::optional<std::string> portal_font_;
  std::optional<double> portal_scale_;
  // Change signals taken per setting read: an answer to a question asked
  // before the last of them is older than it.
  std::array<unsigned, 3> changes_{};
  // The unique name that owns the portal's name now; empty while nobody does.
  std::string portal_owner_;
  RefPtr<GDBusConnection> bus_;
  RefPtr<GCancellable> cancellable_;
  NameWatch portal_watch_;
  SignalSubscription setting_changed_;
  PortalWait registration_;
  std::vector<SignalHandler> gtk_handlers_;
};

} // namespace pellix::shell
