#include "shell/clipboard.h"

#include <gtk/gtk.h>

namespace pellix::shell {

Status DesktopClipboard::set_text(const std::string& text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("pas d'écran pour le presse-papiers");
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // A clipboard manager, where there is one, keeps it after the bar ends.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

} // namespace pellix::shell
