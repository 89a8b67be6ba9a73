#include "shell/icons.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include "shell/glib_ptr.h"

namespace pellix::shell {

namespace {

Result<std::string> draw(const std::string& desktop_id, int size, int scale) {
  auto info = take_ref(g_desktop_app_info_new(desktop_id.c_str()));
  if (!info) return fail("programme introuvable");
  GIcon* icon = g_app_info_get_icon(G_APP_INFO(info.get()));
  if (!icon) return fail("icône introuvable");
  // Themed names and absolute paths alike; SVG is drawn at the size asked.
  auto found = take_ref(gtk_icon_theme_lookup_by_gicon_for_scale(gtk_icon_theme_get_default(), icon, size, scale,
                                                                 GTK_ICON_LOOKUP_FORCE_SIZE));
  if (!found) return fail("icône introuvable");
  GErrorOut error;
  auto pixbuf = take_ref(gtk_icon_info_load_icon(found.get(), error.out()));
  if (!pixbuf) return fail(error.text("icône"));
  gchar* buffer = nullptr;
  gsize length = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &length, "png", error.out(), nullptr))
    return fail(error.text("png"));
  std::string bytes(buffer, length);
  g_free(buffer);
  return bytes;
}

} // namespace

IconCache::IconCache() = default;

IconCache::~IconCache() {
  if (handler_) g_signal_handler_disconnect(theme_, handler_);
}

void IconCache::theme_changed_cb(void*, void* self) noexcept { static_cast<IconCache*>(self)->drawn_.clear(); }

Result<std::string> IconCache::png(const std::string& desktop_id, int size, int scale) {
  if (!handler_) {
    // The theme exists only once GTK has a display.
    theme_ = gtk_icon_theme_get_default();
    if (!theme_) return fail("icône introuvable");
    handler_ = g_signal_connect(theme_, "changed", G_CALLBACK(theme_changed_cb), this);
  }
  auto key = std::make_tuple(desktop_id, size, scale);
  auto it = drawn_.find(key);
  if (it == drawn_.end()) it = drawn_.emplace(key, draw(desktop_id, size, scale)).first;
  return it->second;
}

} // namespace pellix::shell
