// A tray icon through an AppIndicator library loaded at run time.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "core/desktop_look.h"
#include "core/glib_ptr.h"
#include "shell/application.h"

namespace pellix::shell {

class Tray {
public:
  // The icon is named (TrayConfig::icon_name) and found by the desktop's
  // icon theme, or under `icon_theme_path` when it is not empty.
  static Result<std::unique_ptr<Tray>> create(TrayConfig config, const std::string& icon_theme_path);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // New texts for the title and the menu items named in `texts`; items it
  // does not name keep theirs.
  void set_texts(const TrayTexts& texts);

private:
  Tray() = default;
  static void item_activated_cb(GtkMenuItem* item, gpointer self) noexcept;

  TrayConfig config_;
  void* library_ = nullptr;
  void (*set_title_)(GObject*, const char*) = nullptr;
  RefPtr<GObject> indicator_;
  RefPtr<GtkWidget> menu_;
  std::vector<std::pair<std::string, GtkWidget*>> items_;  // owned by the menu
};

} // namespace pellix::shell
