// The bar's keyboard for the global shortcut, and the page events that
// tell its page about it.
#include "shell/web_window.h"

#include <gdk/gdkx.h>
// Xlib's macro of that name would hide ours.
#undef Status

namespace pellix::shell {

namespace {

// The window manager's active window; GTK's own focus state is cleared
// while the shortcut's key grab is active, so it cannot tell.
RefPtr<GdkWindow> active_window(GtkWindow* window) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return take_ref(gdk_screen_get_active_window(gtk_widget_get_screen(GTK_WIDGET(window))));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

} // namespace

bool WebWindow::has_keyboard() {
  if (!window_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
  if (layer_) return layer_->has_keyboard();
  auto active = active_window(window_);
  return active && active.get() == gtk_widget_get_window(GTK_WIDGET(window_));
}

Status WebWindow::take_keyboard() {
  if (!window_) return fail("fenêtre fermée");
  gtk_widget_show(GTK_WIDGET(window_));
  if (layer_) {
    layer_->take_keyboard();
    return {};
  }
  // Remembered so that a second press gives the keyboard back to it.
  auto active = active_window(window_);
  if (active && active.get() != gtk_widget_get_window(GTK_WIDGET(window_))) keyboard_before_ = std::move(active);
  return focus();
}

Status WebWindow::release_keyboard() {
  if (!window_) return {};
  if (layer_) {
    layer_->release_keyboard();
    return {};
  }
  auto before = std::move(keyboard_before_);
  GdkWindow* ours = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!before || !ours || !GDK_IS_X11_WINDOW(ours)) return {};
  // Window managers refuse focus requests without a time (focus stealing
  // prevention); the server's time now is that of the key press or later.
  gdk_window_focus(before.get(), gdk_x11_get_server_time(ours));
  return {};
}

void WebWindow::notify_page(const std::string& name, const Json& detail) {
  if (!view_ || !shows_our_origin()) return;
  std::string script = "window.dispatchEvent(new CustomEvent(" + Json(name).dump() + ", {detail: " + detail.dump() +
                       "}));";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace pellix::shell
