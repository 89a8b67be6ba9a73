// The bar's keyboard for the global shortcut, and the page events that
// tell its page about it.
#include "shell/web_window.h"

namespace pellix::shell {

bool WebWindow::has_keyboard() {
  if (!window_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
  if (layer_) return layer_->has_keyboard();
  return gtk_window_is_active(window_);
}

Status WebWindow::take_keyboard() {
  if (!window_) return fail("fenêtre fermée");
  gtk_widget_show(GTK_WIDGET(window_));
  if (layer_) {
    layer_->take_keyboard();
    return {};
  }
  // Remembered so that a second press gives the keyboard back to it.
  GdkWindow* ours = gtk_widget_get_window(GTK_WIDGET(window_));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GdkWindow* active = gdk_screen_get_active_window(gtk_widget_get_screen(GTK_WIDGET(window_)));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (active && active != ours)
    keyboard_before_ = take_ref(active);
  else if (active)
    g_object_unref(active);
  return focus();
}

Status WebWindow::release_keyboard() {
  if (!window_) return {};
  if (layer_) {
    layer_->release_keyboard();
    return {};
  }
  if (auto before = std::move(keyboard_before_)) gdk_window_focus(before.get(), GDK_CURRENT_TIME);
  return {};
}

void WebWindow::notify_page(const std::string& name, const Json& detail) {
  if (!view_ || !shows_our_origin()) return;
  std::string script = "window.dispatchEvent(new CustomEvent(" + Json(name).dump() + ", {detail: " + detail.dump() +
                       "}));";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace pellix::shell
