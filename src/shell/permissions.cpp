#include "shell/permissions.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <string>

namespace pellix::shell {

namespace {

// Operations are named "<group>.<name>"; "invoke" carries the host commands.
constexpr std::string_view kAllowed[] = {
    "invoke",
    // windows, queries
    "window.scale_factor", "window.inner_position", "window.outer_position", "window.inner_size",
    "window.outer_size", "window.title", "window.theme", "window.current_monitor", "window.primary_monitor",
    "window.available_monitors", "window.monitor_from_point", "window.cursor_position", "window.list",
    "window.is_fullscreen", "window.is_minimized", "window.is_maximized", "window.is_focused",
    "window.is_decorated", "window.is_resizable", "window.is_maximizable", "window.is_minimizable",
    "window.is_closable", "window.is_visible", "window.is_enabled", "window.is_always_on_top",
    // windows, actions
    "window.set_position", "window.start_dragging", "window.minimize", "window.close", "window.center",
    "window.set_always_on_top", "window.toggle_maximize",
    // web views
    "webview.list", "webview.position", "webview.size", "webview.toggle_devtools",
    // events
    "event.emit", "event.emit_to", "event.listen", "event.unlisten",
    // application
    "app.name", "app.version", "app.shell_version", "app.identifier", "app.bundle_type",
    "app.register_listener", "app.remove_listener", "app.supports_multiple_windows",
    // opener
    "opener.open_url", "opener.reveal_item_in_dir",
    // paths
    "path.join", "path.resolve", "path.normalize", "path.basename", "path.dirname", "path.extname",
    "path.is_absolute",
    // images
    "image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size",
    // menus
    "menu.create", "menu.get", "menu.append", "menu.prepend", "menu.insert", "menu.remove", "menu.items",
    "menu.get_item", "menu.set_item", "menu.popup",
    // tray icons
    "tray.create", "tray.get", "tray.remove", "tray.set_icon", "tray.set_menu", "tray.set_tooltip",
    "tray.set_title", "tray.set_visible",
    // resources
    "resources.close",
};

} // namespace

bool page_may(std::string_view operation) {
  return std::find(std::begin(kAllowed), std::end(kAllowed), operation) != std::end(kAllowed);
}

bool opener_accepts(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

std::string_view mime_type_for(std::string_view path) {
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  std::string_view ext = (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
                             ? std::string_view()
                             : path.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "webp") return "image/webp";
  return "application/octet-stream";
}

} // namespace pellix::shell
