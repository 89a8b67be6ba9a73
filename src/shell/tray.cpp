/*
 * Shows a tray icon with a menu through functions looked up in a library at run time. Tray::create
 * loads the library, builds the menu, then the indicator, and hands out a Tray only when all of
 * that worked, so set_texts can use set_title_ and indicator_ unchecked. A click travels from the
 * menu item through item_activated_cb to the config's on_menu, with the id stored on the item.
 */
#include "shell/tray.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include "core/glib_ptr.h"

namespace pellix::shell {

namespace {

// The few entry points we use; both libraries share this interface.
using NewFn = GObject* (*)(const char* id, const char* icon_name, int category);
using SetStatusFn = void (*)(GObject*, int status);
using SetMenuFn = void (*)(GObject*, GtkMenu*);
using SetTextFn = void (*)(GObject*, const char*);

// The library's enum values, passed as plain int because its header is not included.
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;

// Null when the library lacks `name`. The cast is unchecked, so F must match the real C signature.
template <typename F> F symbol(void* library, const char* name) { return reinterpret_cast<F>(dlsym(library, name)); }

} // namespace

Result<std::unique_ptr<Tray>> Tray::create(TrayConfig config, const std::string& icon_theme_path) {
  std::unique_ptr<Tray> tray(new Tray());
  tray->config_ = std::move(config);

  // The first library that loads wins. RTLD_NOW resolves its symbols here, so an unusable one
  // fails now and not at a later call.
  for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
    tray->library_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (tray->library_) break;
  }
  if (!tray->library_) return fail("tray: no AppIndicator library (libayatana-appindicator3.so.1)");
  auto make = symbol<NewFn>(tray->library_, "app_indicator_new");
  auto set_status = symbol<SetStatusFn>(tray->library_, "app_indicator_set_status");
  auto set_menu = symbol<SetMenuFn>(tray->library_, "app_indicator_set_menu");
  auto set_title = symbol<SetTextFn>(tray->library_, "app_indicator_set_title");
  auto set_theme_path = symbol<SetTextFn>(tray->library_, "app_indicator_set_icon_theme_path");
  if (!make || !set_status || !set_menu || !set_title || !set_theme_path)
    return fail("tray: AppIndicator library lacks an entry point");
  tray->set_title_ = set_title;

  tray->menu_ = make_ref_sink(gtk_menu_new());
  for (const auto& item : tray->config_.menu) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    // The item owns this copy of the id and frees it with g_free.
    g_object_set_data_full(G_OBJECT(entry), "pellix-id", g_strdup(item.id.c_str()), g_free);
    // The raw pointer stays good after the return: moving the unique_ptr does not move the Tray.
    g_signal_connect(entry, "activate", G_CALLBACK(item_activated_cb), tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_.get()), entry);
    tray->items_.emplace_back(item.id, entry);
  }
  gtk_widget_show_all(tray->menu_.get());

  // By name, from the icon theme: the panel takes the size it draws at.
  tray->indicator_ =
      take_ref(make(tray->config_.id.c_str(), tray->config_.icon_name.c_str(), kCategoryApplicationStatus));
  GObject* indicator = tray->indicator_.get();
  if (!indicator) return fail("tray: the indicator could not be created");
  if (!icon_theme_path.empty()) set_theme_path(indicator, icon_theme_path.c_str());
  // AppIndicator items have no tooltip; desktops show the title instead.
  set_title(indicator, tray->config_.title.c_str());
  set_menu(indicator, GTK_MENU(tray->menu_.get()));
  // Last, since an indicator stays hidden until active: by now its title, menu and theme path are
  // set.
  set_status(indicator, kStatusActive);
  return tray;
}

// Also runs on a half-built Tray when create fails, hence the check on menu_. The indicator lets
// go of the menu before the menu is destroyed.
Tray::~Tray() {
  indicator_.reset();
  if (menu_) gtk_widget_destroy(menu_.get());
  // The library stays loaded: objects of its types may outlive this call.
}

// An empty title keeps the current one, and unchanged texts are not sent again. With items "a" and
// "b", a text for "b" relabels only that one; an id that matches no item is ignored.
void Tray::set_texts(const TrayTexts& texts) {
  if (!texts.title.empty() && texts.title != config_.title) {
    config_.title = texts.title;
    set_title_(indicator_.get(), config_.title.c_str());
  }
  for (const auto& [id, label] : texts.items)
    for (auto& [item_id, widget] : items_)
      if (item_id == id && label != gtk_menu_item_get_label(GTK_MENU_ITEM(widget)))
        gtk_menu_item_set_label(GTK_MENU_ITEM(widget), label.c_str());
}

void Tray::item_activated_cb(GtkMenuItem* item, gpointer self) noexcept {
  auto* tray = static_cast<Tray*>(self);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "pellix-id"));
  if (id && tray->config_.on_menu) tray->config_.on_menu(id);
}

} // namespace pellix::shell
