// The desktop's look as the bar follows it, read where the desktop keeps
// it: the Settings portal (org.freedesktop.appearance color-scheme, and
// org.gnome.desktop.interface font-name and text-scaling-factor, which
// reach programs there even where GTK does not see them), else GTK's own
// settings; the locale's languages from GLib. Changes of either are
// watched for the whole run.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop_look.h"
#include "core/glib_ptr.h"
#include "shell/dbus_ids.h"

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
// A Pango font description ("Cantarell 11", "DejaVu Sans Bold 10") as a
// family and a size in points (0 when it names none).
std::pair<std::string, double> font_of(const char* description);

class DesktopLookWatch final : public DesktopLook {
public:
  using Changed = std::function<void(const DesktopLookState&)>;
  explicit DesktopLookWatch(Changed changed);
  ~DesktopLookWatch() override;
  DesktopLookWatch(const DesktopLookWatch&) = delete;
  DesktopLookWatch& operator=(const DesktopLookWatch&) = delete;

  // Reads GTK's settings (GTK must be initialised) and asks the portal on
  // the session bus (none: GTK's settings alone); `changed` runs, on the
  // main thread, each time the state differs from the one before.
  void start();
  DesktopLookState state() const override { return state_; }

private:
  void update();
  void read_portal(const char* ns, const char* key, bool read_one);
  void take(const std::string& ns, const std::string& key, GVariant* value);
  static void gtk_changed_cb(GObject*, GParamSpec*, gpointer self) noexcept;
  static void read_done_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept;
  static void setting_changed_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer self) noexcept;

  Changed changed_;
  DesktopLookState state_;
  // What the portal said, when it said something usable.
  std::optional<std::string> portal_scheme_;
  std::optional<std::string> portal_font_;
  std::optional<double> portal_scale_;
  RefPtr<GDBusConnection> bus_;
  RefPtr<GCancellable> cancellable_;
  SignalSubscription setting_changed_;
  std::vector<SignalHandler> gtk_handlers_;
};

} // namespace pellix::shell
