/*
 * Fills the AppConfig from which run() builds the application: product texts, resource paths, then
 * the bar and the splash.
 */
#include "host/embedded_config.h"

namespace pellix {

shell::AppConfig embedded_config() {
  shell::AppConfig config;
  config.product_name = kProductName;
  config.version = kProductVersion;
  config.identifier = kIdentifier;
  config.scheme = "pellix";
  config.resource_root = "/pellix/ui";
  config.icon_resource = "/pellix/host/icon-32.png";
  config.help_summary = "A search-and-launch bar for the desktop: web search, programs, load and weather.";
  config.help_footer = "Report problems at https://pellix.app/signaler";

  shell::WindowConfig bar;
  // The label is the key other code passes to app.window and set_page_scale, so they must change
  // together.
  bar.label = "main";
  bar.page = "index.html";
  bar.title = kProductName;
  bar.width = 1400;
  bar.height = 64;
  bar.position = std::make_pair(0, 0);
  bar.resizable = false;
  // Hidden until a call such as bar_reveal shows it; the splash below is marked visible instead.
  bar.visible = false;
  bar.decorations = false;
  bar.transparent = true;
  bar.always_on_top = true;
  bar.skip_taskbar = false;
  bar.focused = true;

  shell::WindowConfig splash;
  splash.label = "splash";
  splash.page = "splash.html";
  splash.title = kProductName;
  splash.width = 440;
  splash.height = 520;
  splash.centered = true;
  splash.resizable = false;
  splash.visible = true;
  splash.decorations = false;
  splash.transparent = false;
  splash.always_on_top = true;
  splash.skip_taskbar = true;
  splash.focused = true;
  // Started at login, the bar comes straight up once its page is ready.
  splash.at_login = false;

  // The list copies both windows, so every setting must be made above this line.
  config.windows = {bar, splash};
  return config;
}

} // namespace pellix
