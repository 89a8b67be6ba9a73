// A window shown as a layer surface of the compositor (wlr layer shell),
// for the native Wayland back end: placed by margins from the top-left
// corner of the output it is on, stacked in the top layer (the bottom one
// when it should not stay above windows, the overlay one while a panel is
// open), taking the keyboard only when clicked or asked to.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <utility>

#include "core/platform.h"
#include "shell/app_config.h"
#include "core/glib_ptr.h"
#include "shell/layer_geometry.h"

namespace pellix::shell {

class LayerSurface {
public:
  // Must run before the window is realised.
  LayerSurface(GtkWindow* window, const WindowConfig& config);
  ~LayerSurface();
  LayerSurface(const LayerSurface&) = delete;
  LayerSurface& operator=(const LayerSurface&) = delete;

  // Puts the window's top-left corner at a logical point of the desktop,
  // on the output under that point (the current one when none is).
  void set_position(double x, double y, std::pair<int, int> size);
  // Keeps the window whole on its output after a change of size.
  void fit(std::pair<int, int> size);
  // The window's top-left corner in logical pixels of the desktop.
  std::pair<double, double> position() const;
  GdkMonitor* monitor() const;
  bool on_top() const { return on_top_; }
  void set_on_top(bool on_top);
  void set_raised(bool raised);
  // Keyboard focus on request (the shortcut), and giving it back.
  void take_keyboard();
  void release_keyboard();
  bool has_keyboard() const;

private:
  static void monitor_removed_cb(GdkDisplay*, GdkMonitor* monitor, gpointer self) noexcept;
  static gboolean focus_in_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  static gboolean focus_out_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  static void pressed_cb(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer self) noexcept;
  static gboolean delete_cb(GtkWidget*, GdkEvent*, gpointer) noexcept;
  void place_on(GdkMonitor* monitor, std::pair<double, double> at, std::pair<int, int> size);
  void apply_layer();

  GtkWindow* window_;
  GdkDisplay* display_;
  bool anchored_;  // false: centred by the compositor (the splash)
  std::pair<int, int> size_{0, 0};
  bool on_top_ = true;
  bool raised_ = false;
  // Sees every press in the window before the web view does.
  RefPtr<GtkGesture> presses_;
};

} // namespace pellix::shell
