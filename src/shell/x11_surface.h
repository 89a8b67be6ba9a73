// A window on X11: the window manager places it, answers keep-above
// requests in its own time, and may place a window against an older shape
// than the last one asked, so the shape asked is checked and asked again.
#pragma once

#include "core/glib_ptr.h"
#include "shell/window_surface.h"

#include <optional>

namespace pellix::shell {

class X11Surface final : public WindowSurface {
public:
  X11Surface(GtkWindow* window, const WindowConfig& config, const WindowShape& shape);
  ~X11Surface() override;
  X11Surface(const X11Surface&) = delete;
  X11Surface& operator=(const X11Surface&) = delete;

  void resized() override;
  void move_to(double x, double y) override;
  std::pair<int, int> position() override;
  bool on_top() override;
  void set_on_top(bool on_top) override;
  // The window manager keeps a keep-above window above panels already.
  void set_raised(bool) override {}
  GdkMonitor* monitor() override;
  std::vector<GdkMonitor*> monitors() override;
  void focus() override;
  bool has_keyboard() override;
  void take_keyboard() override;
  void release_keyboard() override;
  bool global_pointer() const override { return true; }

private:
  static void destroy_cb(GtkWidget*, gpointer self) noexcept;
  static gboolean configure_cb(GtkWidget*, GdkEventConfigure* event, gpointer self) noexcept;
  static gboolean map_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  void converge() noexcept;
  static gboolean property_cb(GtkWidget*, GdkEventProperty* event, gpointer self) noexcept;

  // Checks the window's shape against the last one asked after `delay_ms`.
  void check_geometry_later(guint delay_ms);
  bool geometry_as_asked(GdkWindow* gdk) const;

  GtkWindow* window_;  // null once destroyed
  const WindowShape& shape_;
  // The keep-above state last asked for or read; a request is pending until
  // the window manager changes the window's state property.
  bool always_on_top_ = false;
  bool always_on_top_pending_ = false;
  // The position last asked; until the X server shows the last asked
  // shape, it is asked again, a bounded number of times.
  std::optional<std::pair<int, int>> position_;
  int geometry_tries_ = 0;
  OneShotTimer geometry_check_;
  // The window that had the keyboard before the shortcut gave it to us.
  RefPtr<GdkWindow> keyboard_before_;
};

} // namespace pellix::shell
