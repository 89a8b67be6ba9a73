#include "shell/layer_surface.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

namespace pellix::shell {

namespace {

LogicalRect geometry(GdkMonitor* monitor) {
  GdkRectangle area{};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return {static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
          static_cast<double>(area.height)};
}

GdkMonitor* monitor_at(GdkDisplay* display, double x, double y) {
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    LogicalRect r = geometry(monitor);
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return monitor;
  }
  return nullptr;
}

GdkMonitor* first_monitor(GdkDisplay* display, GdkMonitor* except = nullptr) {
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i); monitor != except) return monitor;
  return nullptr;
}

} // namespace

LayerSurface::LayerSurface(GtkWindow* window, const WindowConfig& config)
    : window_(window), display_(gtk_widget_get_display(GTK_WIDGET(window))), anchored_(!config.centered) {
  gtk_layer_init_for_window(window_);
  gtk_layer_set_namespace(window_, config.label.c_str());
  gtk_layer_set_exclusive_zone(window_, 0);
  if (anchored_) {
    // The bar floats above the windows, at its place, taking the keyboard
    // when clicked and never otherwise.
    gtk_layer_set_layer(window_, config.always_on_top ? GTK_LAYER_SHELL_LAYER_TOP : GTK_LAYER_SHELL_LAYER_BOTTOM);
    gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  } else {
    // With no anchor the compositor centres the surface on its output.
    gtk_layer_set_layer(window_, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  }
  gtk_widget_set_size_request(GTK_WIDGET(window_), config.width, config.height);
  size_ = {config.width, config.height};
  if (config.position) {
    set_position(config.position->first, config.position->second, size_);
  } else if (GdkMonitor* monitor = first_monitor(display_)) {
    gtk_layer_set_monitor(window_, monitor);
  }
  g_signal_connect(display_, "monitor-removed", G_CALLBACK(monitor_removed_cb), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(focus_in_cb), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(focus_out_cb), this);
}

// The window may be gone already; the display outlives both.
LayerSurface::~LayerSurface() { g_signal_handlers_disconnect_by_data(display_, this); }

void LayerSurface::place_on(GdkMonitor* monitor, std::pair<double, double> at, std::pair<int, int> size) {
  if (size != size_) {
    // A layer surface takes the size its window asks for, and a web view
    // asks for none of its own: without a size request the surface stays
    // empty and is never drawn.
    gtk_widget_set_size_request(GTK_WIDGET(window_), size.first, size.second);
  }
  size_ = size;
  if (!monitor || !anchored_) return;
  if (gtk_layer_get_monitor(window_) != monitor) gtk_layer_set_monitor(window_, monitor);
  auto [left, top] = layer_margins(geometry(monitor), at, size);
  if (gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT) != left)
    gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT, left);
  if (gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_TOP) != top)
    gtk_layer_set_margin(window_, GTK_LAYER_SHELL_EDGE_TOP, top);
}

void LayerSurface::set_position(double x, double y, std::pair<int, int> size) {
  GdkMonitor* monitor = monitor_at(display_, x, y);
  if (!monitor) monitor = this->monitor();
  if (!monitor) monitor = first_monitor(display_);
  place_on(monitor, {x, y}, size);
}

void LayerSurface::fit(std::pair<int, int> size) {
  // Clamped against the current margins, not the position asked last: a
  // bar that had to move in to fit keeps to where it is shown.
  place_on(monitor(), position(), size);
}

std::pair<double, double> LayerSurface::position() const {
  LogicalRect output = geometry(monitor());
  return {output.x + gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT),
          output.y + gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_TOP)};
}

GdkMonitor* LayerSurface::monitor() const { return gtk_layer_get_monitor(window_); }

bool LayerSurface::on_top() const { return gtk_layer_get_layer(window_) != GTK_LAYER_SHELL_LAYER_BOTTOM; }

void LayerSurface::set_on_top(bool on_top) {
  if (!anchored_) return;
  gtk_layer_set_layer(window_, on_top ? GTK_LAYER_SHELL_LAYER_TOP : GTK_LAYER_SHELL_LAYER_BOTTOM);
}

// Exclusive mode makes the compositor hand the keyboard over at once;
// back to on demand when it has, so that a click elsewhere takes it away
// again as usual.
void LayerSurface::take_keyboard() {
  restore_on_demand_ = true;
  gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
}

void LayerSurface::release_keyboard() {
  restore_on_demand_ = true;
  gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

bool LayerSurface::has_keyboard() const { return gtk_window_has_toplevel_focus(window_); }

gboolean LayerSurface::focus_in_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  auto* s = static_cast<LayerSurface*>(self);
  if (s->restore_on_demand_ && gtk_layer_get_keyboard_mode(s->window_) == GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE) {
    s->restore_on_demand_ = false;
    gtk_layer_set_keyboard_mode(s->window_, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  }
  return FALSE;
}

gboolean LayerSurface::focus_out_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  auto* s = static_cast<LayerSurface*>(self);
  if (s->restore_on_demand_ && gtk_layer_get_keyboard_mode(s->window_) == GTK_LAYER_SHELL_KEYBOARD_MODE_NONE) {
    s->restore_on_demand_ = false;
    gtk_layer_set_keyboard_mode(s->window_, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  }
  return FALSE;
}

void LayerSurface::monitor_removed_cb(GdkDisplay* display, GdkMonitor* monitor, gpointer self) noexcept {
  auto* s = static_cast<LayerSurface*>(self);
  if (s->monitor() != monitor) return;
  // The output went away under the bar: it goes to one that remains, at
  // the same place relative to that output's corner as far as it fits.
  // The stored position is left alone for when the output comes back.
  GdkMonitor* other = first_monitor(display, monitor);
  if (!other) return;
  LogicalRect gone = geometry(monitor);
  LogicalRect now = geometry(other);
  auto [x, y] = s->position();
  s->place_on(other, {now.x + (x - gone.x), now.y + (y - gone.y)}, s->size_);
}

} // namespace pellix::shell
