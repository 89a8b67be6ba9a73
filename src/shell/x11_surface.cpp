#include "shell/x11_surface.h"

#include <gdk/gdkx.h>
// Xlib's macro of that name would hide ours.
#undef Status

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "shell/backend.h"
#include "shell/layer_surface.h"

namespace pellix::shell {

namespace {

// How the shape asked is made to hold: checked a moment after the last
// request (the window manager answers within a few ms), then asked again
// at most this many times, each after a pause for the answer.
constexpr guint kSettleMs = 30;
constexpr guint kRetryMs = 100;
constexpr int kGeometryTries = 10;

// GDK keeps its own guess of the keep-above state and misses a change made
// by the window manager (its window menu, a rule): the window's
// _NET_WM_STATE is the truth. Nothing when the back end has no such property.
std::optional<bool> wm_keeps_above(GdkWindow* gdk) {
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(gdk, gdk_atom_intern_static_string("_NET_WM_STATE"), gdk_atom_intern_static_string("ATOM"),
                        0, 1024, FALSE, &type, &format, &length, &data))
    return std::nullopt;
  std::unique_ptr<guchar, GFreeDeleter> owned(data);
  const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
  GdkAtom above = gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE");
  return std::find(atoms, atoms + length / sizeof(GdkAtom), above) != atoms + length / sizeof(GdkAtom);
}

// The window manager's active window; GTK's own focus state is cleared
// while the shortcut's key grab is active, so it cannot tell.
RefPtr<GdkWindow> active_window(GtkWindow* window) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return take_ref(gdk_screen_get_active_window(gtk_widget_get_screen(GTK_WIDGET(window))));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

} // namespace

std::unique_ptr<WindowSurface> make_window_surface(GtkWindow* window, const WindowConfig& config,
                                                   const WindowShape& shape) {
  if (current_backend() == Backend::LayerShell) return std::make_unique<LayerSurface>(window, config, shape);
  return std::make_unique<X11Surface>(window, config, shape);
}

X11Surface::X11Surface(GtkWindow* window, const WindowConfig& config, const WindowShape& shape)
    : window_(window), shape_(shape), always_on_top_(config.always_on_top) {
  g_signal_connect(window_, "destroy", G_CALLBACK(destroy_cb), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(configure_cb), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(map_cb), this);
  // The window manager's answers to keep-above requests come as changes of
  // the window's state property.
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_PROPERTY_CHANGE_MASK);
  g_signal_connect(window_, "property-notify-event", G_CALLBACK(property_cb), this);
}

X11Surface::~X11Surface() {
  geometry_check_.stop();
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
}

void X11Surface::destroy_cb(GtkWidget*, gpointer self) noexcept {
  auto* s = static_cast<X11Surface*>(self);
  s->geometry_check_.stop();
  s->window_ = nullptr;
}

void X11Surface::resized() {
  geometry_tries_ = kGeometryTries;
  check_geometry_later(kSettleMs);
}

void X11Surface::move_to(double x, double y) {
  position_ = std::make_pair(whole_pixels(x), whole_pixels(y));
  gtk_window_move(window_, position_->first, position_->second);
  geometry_tries_ = kGeometryTries;
  check_geometry_later(kSettleMs);
}

std::pair<int, int> X11Surface::position() {
  // Until the window manager has agreed to the last place asked, the
  // window passes through others: the page notes the bar's place from here.
  if (position_ && geometry_tries_ > 0) return *position_;
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  return {x, y};
}

// Requests of a reshape reach the window manager apart (GTK sends a move at
// once and a resize with its next layout, and holds a resize back while one
// is unanswered), and each is judged against the shape the window has then:
// a move to the bottom edge of a window still panel-sized is pulled back on
// screen, a size is limited by the size hints of the shape before. So the
// last shape asked is checked on the X server and, while it differs, asked
// again as one request with its size hints already set; a check always
// compares with the latest request, so answers to older ones count for
// nothing.
void X11Surface::check_geometry_later(guint delay_ms) {
  geometry_check_.start(delay_ms, [this] { converge(); });
}

bool X11Surface::geometry_as_asked(GdkWindow* gdk) const {
  if (gdk_window_get_width(gdk) != shape_.width || gdk_window_get_height(gdk) != shape_.height) return false;
  if (!position_) return true;
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  return x == position_->first && y == position_->second;
}

void X11Surface::converge() noexcept {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  // A hidden window takes the shape asked when it is shown (map_cb).
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window_)) || geometry_tries_ <= 0) return;
  if (geometry_as_asked(gdk)) {
    geometry_tries_ = 0;
    return;
  }
  --geometry_tries_;
  const WindowShape& shape = shape_;
  if (!shape.resizable) {
    GdkGeometry fixed{};
    fixed.min_width = fixed.max_width = shape.width;
    fixed.min_height = fixed.max_height = shape.height;
    gdk_window_set_geometry_hints(gdk, &fixed, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }
  if (position_)
    gdk_window_move_resize(gdk, position_->first, position_->second, shape.width, shape.height);
  else
    gdk_window_resize(gdk, shape.width, shape.height);
  check_geometry_later(kRetryMs);
}

gboolean X11Surface::configure_cb(GtkWidget*, GdkEventConfigure*, gpointer self) noexcept {
  auto* s = static_cast<X11Surface*>(self);
  // The window manager answered something: look again once it has settled.
  if (s->geometry_tries_ > 0) s->check_geometry_later(kSettleMs);
  return FALSE;
}

gboolean X11Surface::map_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept {
  auto* s = static_cast<X11Surface*>(self);
  if (s->geometry_tries_ > 0) s->check_geometry_later(kSettleMs);
  return FALSE;
}

bool X11Surface::on_top() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Until the window manager has answered a request, or while the window is
  // not shown, the state is the one last asked for or seen.
  if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window_)) || always_on_top_pending_) return always_on_top_;
  if (auto above = wm_keeps_above(gdk)) always_on_top_ = *above;
  return always_on_top_;
}

void X11Surface::set_on_top(bool on_top) {
  gtk_window_set_keep_above(window_, on_top);
  always_on_top_ = on_top;
  always_on_top_pending_ = gtk_widget_get_mapped(GTK_WIDGET(window_));
}

gboolean X11Surface::property_cb(GtkWidget*, GdkEventProperty* event, gpointer self) noexcept {
  auto* s = static_cast<X11Surface*>(self);
  if (event->atom == gdk_atom_intern_static_string("_NET_WM_STATE")) s->always_on_top_pending_ = false;
  return FALSE;
}

GdkMonitor* X11Surface::monitor() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk ? gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk) : nullptr;
}

std::vector<GdkMonitor*> X11Surface::monitors() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  std::vector<GdkMonitor*> all;
  for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i)
    all.push_back(gdk_display_get_monitor(display, i));
  return all;
}

void X11Surface::focus() {
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_)))
    if (gtk_widget_get_visible(GTK_WIDGET(window_))) gdk_window_focus(gdk, GDK_CURRENT_TIME);
}

bool X11Surface::has_keyboard() {
  auto active = active_window(window_);
  return active && active.get() == gtk_widget_get_window(GTK_WIDGET(window_));
}

void X11Surface::take_keyboard() {
  // Remembered so that a second press gives the keyboard back to it.
  auto active = active_window(window_);
  if (active && active.get() != gtk_widget_get_window(GTK_WIDGET(window_))) keyboard_before_ = std::move(active);
  focus();
}

void X11Surface::release_keyboard() {
  auto before = std::move(keyboard_before_);
  GdkWindow* ours = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!before || !ours || !GDK_IS_X11_WINDOW(ours)) return;
  // Window managers refuse focus requests without a time (focus stealing
  // prevention); the server's time now is that of the key press or later.
  gdk_window_focus(before.get(), gdk_x11_get_server_time(ours));
}

} // namespace pellix::shell
