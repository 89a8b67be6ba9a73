// A window shown as a layer surface of the compositor (wlr layer shell),
// for the native Wayland back end: placed by margins from the top-left
// corner of the output it is on, stacked in the top layer (the bottom one
// when it should not stay above windows, the overlay one while a panel is
// open), taking the keyboard only when clicked or asked to.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <utility>

#include "core/glib_ptr.h"
#include "shell/layer_geometry.h"
#include "shell/window_surface.h"

namespace pellix::shell {

class LayerSurface final : public WindowSurface {
public:
  // Must run before the window is realised.
  LayerSurface(GtkWindow* window, const WindowConfig& config, const WindowShape& shape);
  ~LayerSurface() override;
  LayerSurface(const LayerSurface&) = delete;
  LayerSurface& operator=(const LayerSurface&) = delete;

  // Keeps the window whole on its output after a change of size.
  void resized() override;
  // On the output under that point (the current one when none is).
  void move_to(double x, double y) override;
  std::pair<int, int> position() override;
  bool on_top() override { return on_top_; }
  void set_on_top(bool on_top) override;
  void set_raised(bool raised) override;
  GdkMonitor* monitor() override { return current_monitor(); }
  // A layer surface's position is a margin on its own output: that one.
  std::vector<GdkMonitor*> monitors() override;
  // Taken when clicked or for the shortcut, never merely for being shown.
  void focus() override {}
  bool has_keyboard() override;
  // Keyboard focus on request (the shortcut), and giving it back.
  void take_keyboard() override;
  void release_keyboard() override;
  // The compositor tells a surface only of its own coordinates.
  bool global_pointer() const override { return false; }

private:
  static void monitor_removed_cb(GdkDisplay*, GdkMonitor* monitor, gpointer self) noexcept;
  static gboolean focus_in_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  static gboolean focus_out_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  static void pressed_cb(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer self) noexcept;
  static gboolean delete_cb(GtkWidget*, GdkEvent*, gpointer) noexcept;
  void place_on(GdkMonitor* monitor, std::pair<double, double> at, std::pair<int, int> size);
  void place_at(double x, double y, std::pair<int, int> size);
  // The window's top-left corner in logical pixels of the desktop.
  std::pair<double, double> corner() const;
  GdkMonitor* current_monitor() const;
  void apply_layer();

  GtkWindow* window_;
  GdkDisplay* display_;
  const WindowShape& shape_;
  bool anchored_;  // false: centred by the compositor (the splash)
  std::pair<int, int> size_{0, 0};
  bool on_top_ = true;
  bool raised_ = false;
  // Sees every press in the window before the web view does.
  RefPtr<GtkGesture> presses_;
};

} // namespace pellix::shell
