// A tray icon through an AppIndicator library loaded at run time.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "shell/application.h"
#include "core/glib_ptr.h"

namespace pellix::shell {

class Tray {
public:
  static Result<std::unique_ptr<Tray>> create(TrayConfig config, GdkPixbuf* icon, const std::string& identifier);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

private:
  Tray() = default;
  static void item_activated_cb(GtkMenuItem* item, gpointer self) noexcept;

  TrayConfig config_;
  void* library_ = nullptr;
  RefPtr<GObject> indicator_;
  RefPtr<GtkWidget> menu_;
  std::string icon_path_;
};

} // namespace pellix::shell
