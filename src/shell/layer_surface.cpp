#include "shell/layer_surface.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

#include <cmath>

namespace pellix::shell {

namespace {

Rect geometry(GdkMonitor* monitor) {
  GdkRectangle area{};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return {static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
          static_cast<double>(area.height)};
}

GdkMonitor* monitor_at(GdkDisplay* display, double x, double y) {
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    Rect r = geometry(monitor);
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

LayerSurface::LayerSurface(GtkWindow* window, const WindowConfig& config, const WindowShape& shape)
    : window_(window), display_(gtk_widget_get_display(GTK_WIDGET(window))), shape_(shape),
      anchored_(!config.centered) {
  gtk_layer_init_for_window(window_);
  gtk_layer_set_namespace(window_, config.label.c_str());
  gtk_layer_set_exclusive_zone(window_, 0);
  // The keyboard on demand, held by the window itself: no keyboard
  // interactivity until the window is pressed, exclusive from the press
  // until the keyboard has come, on demand while the window has it, and
  // none again once it has gone. Compositors differ in what they do with a
  // surface that stays on demand (sway 1.7 gives it the keyboard whenever
  // it rearranges its layers), so the bar never stays there unfocused.
  gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  if (anchored_) {
    // The bar floats above the windows, at its place.
    on_top_ = config.always_on_top;
    apply_layer();
    gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_anchor(window_, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    presses_ = take_ref(gtk_gesture_multi_press_new(GTK_WIDGET(window_)));
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(presses_.get()), 0);
    // Seen on the way down to the web view, and never claimed: the page
    // gets every press as before.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(presses_.get()), GTK_PHASE_CAPTURE);
    g_signal_connect(presses_.get(), "pressed", G_CALLBACK(pressed_cb), this);
  } else {
    // With no anchor the compositor centres the surface on its output.
    gtk_layer_set_layer(window_, GTK_LAYER_SHELL_LAYER_OVERLAY);
  }
  gtk_widget_set_size_request(GTK_WIDGET(window_), config.width, config.height);
  size_ = {config.width, config.height};
  if (config.position) {
    place_at(config.position->first, config.position->second, size_);
  } else if (GdkMonitor* monitor = first_monitor(display_)) {
    gtk_layer_set_monitor(window_, monitor);
  }
  g_signal_connect(display_, "monitor-removed", G_CALLBACK(monitor_removed_cb), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(focus_in_cb), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(focus_out_cb), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(delete_cb), nullptr);
}

// The window may be gone already; the display outlives both.
LayerSurface::~LayerSurface() {
  g_signal_handlers_disconnect_by_data(display_, this);
  if (presses_) g_signal_handlers_disconnect_by_data(presses_.get(), this);
}

// The compositor closes a layer surface whose output goes away, and
// gtk-layer-shell turns that into a request to close the window. The
// window is ours to close: it moves to another output instead (see
// monitor_removed_cb).
gboolean LayerSurface::delete_cb(GtkWidget*, GdkEvent*, gpointer) noexcept { return TRUE; }

void LayerSurface::pressed_cb(GtkGestureMultiPress*, gint, gdouble, gdouble, gpointer self) noexcept {
  auto* s = static_cast<LayerSurface*>(self);
  if (!gtk_window_has_toplevel_focus(s->window_)) s->take_keyboard();
}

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

void LayerSurface::place_at(double x, double y, std::pair<int, int> size) {
  GdkMonitor* monitor = monitor_at(display_, x, y);
  if (!monitor) monitor = current_monitor();
  if (!monitor) monitor = first_monitor(display_);
  place_on(monitor, {x, y}, size);
}

void LayerSurface::move_to(double x, double y) { place_at(x, y, {shape_.width, shape_.height}); }

void LayerSurface::resized() {
  // Clamped against the current margins, not the position asked last: a
  // bar that had to move in to fit keeps to where it is shown.
  place_on(current_monitor(), corner(), {shape_.width, shape_.height});
}

std::pair<double, double> LayerSurface::corner() const {
  Rect output = geometry(current_monitor());
  return {output.x + gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_LEFT),
          output.y + gtk_layer_get_margin(window_, GTK_LAYER_SHELL_EDGE_TOP)};
}

std::pair<int, int> LayerSurface::position() {
  auto [x, y] = corner();
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

GdkMonitor* LayerSurface::current_monitor() const { return gtk_layer_get_monitor(window_); }

std::vector<GdkMonitor*> LayerSurface::monitors() {
  GdkMonitor* current = current_monitor();
  return current ? std::vector<GdkMonitor*>{current} : std::vector<GdkMonitor*>{};
}

void LayerSurface::set_on_top(bool on_top) {
  on_top_ = on_top;
  apply_layer();
}

void LayerSurface::set_raised(bool raised) {
  raised_ = raised;
  apply_layer();
}

// Always on top is the top layer, above windows and under the overlay
// (full-screen windows and lock screens go over it); not on top, the
// bottom layer, under windows. A panel the user has just opened is shown
// above everything.
void LayerSurface::apply_layer() {
  if (!anchored_) return;
  auto layer = raised_ ? GTK_LAYER_SHELL_LAYER_OVERLAY : on_top_ ? GTK_LAYER_SHELL_LAYER_TOP : GTK_LAYER_SHELL_LAYER_BOTTOM;
  if (gtk_layer_get_layer(window_) != layer) gtk_layer_set_layer(window_, layer);
}

// Exclusive mode makes the compositor hand the keyboard over at once (a
// press, or the shortcut); on demand once it has, so that a click
// elsewhere takes it away again as usual.
void LayerSurface::take_keyboard() {
  if (!anchored_) return;
  gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
}

void LayerSurface::release_keyboard() { gtk_layer_set_keyboard_mode(window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE); }

bool LayerSurface::has_keyboard() { return gtk_window_has_toplevel_focus(window_); }

gboolean LayerSurface::focus_in_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  auto* s = static_cast<LayerSurface*>(self);
  if (gtk_layer_get_keyboard_mode(s->window_) == GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE)
    gtk_layer_set_keyboard_mode(s->window_, GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND);
  return FALSE;
}

gboolean LayerSurface::focus_out_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  auto* s = static_cast<LayerSurface*>(self);
  if (gtk_layer_get_keyboard_mode(s->window_) == GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND)
    gtk_layer_set_keyboard_mode(s->window_, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  return FALSE;
}

void LayerSurface::monitor_removed_cb(GdkDisplay* display, GdkMonitor* monitor, gpointer self) noexcept {
  auto* s = static_cast<LayerSurface*>(self);
  if (s->current_monitor() != monitor) return;
  // The output went away under the bar: it goes to one that remains, at
  // the same place relative to that output's corner as far as it fits.
  // The stored position is left alone for when the output comes back.
  GdkMonitor* other = first_monitor(display, monitor);
  if (!other) return;
  Rect gone = geometry(monitor);
  Rect now = geometry(other);
  auto [x, y] = s->corner();
  s->place_on(other, {now.x + (x - gone.x), now.y + (y - gone.y)}, s->size_);
}

} // namespace pellix::shell
