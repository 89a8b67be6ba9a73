// The road from process start to the running loop: shared state, commands,
// the two windows, then the reveal timer and the tray once the loop is ready.
#include "host/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "commands/commands.h"
#include "host/config.h"
#include "host/tray_handlers.h"
#include "services/app_state.h"
#include "shell/application.h"

namespace pellix {

namespace {

constexpr auto kRevealDelay = std::chrono::seconds(20);

// The safety net of the splash hand-over: whatever the splash page did,
// the bar is shown and the splash gone 20 s after start-up.
void reveal_timer(shell::Application* app) {
  auto deadline = std::chrono::steady_clock::now() + kRevealDelay;
  while (std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_until(deadline);
  shell::Application::post_to_main([app] { bar_reveal(*app); });
}

Status start_up(shell::Application& app) {
  try {
    std::thread(reveal_timer, &app).detach();
  } catch (const std::system_error& e) {
    return fail(std::string("reveal timer: ") + e.what());
  }
  if (!app.has_default_icon()) {
    // Fatal as it stands: the windows exist already and go with the process.
    std::fprintf(stderr, "icône d'application manquante dans la config\n");
    std::_Exit(1);
  }
  shell::TrayConfig tray;
  tray.id = kTrayId;
  tray.title = kTrayTitle;
  tray.menu = {{kMenuShowId, kMenuShowText}, {kMenuQuitId, kMenuQuitText}};
  tray.on_menu = [&app](const std::string& id) { tray_menu_activated(app, id); };
  tray.on_click = [&app](bool left, bool released, bool double_click) {
    tray_icon_event(app, {double_click ? TrayEventKind::DoubleClick : TrayEventKind::Click,
                          left ? TrayButton::Left : TrayButton::Right, released});
  };
  return app.create_tray(std::move(tray));
}

} // namespace

int run() {
  auto client = HttpClient::create();
  if (!client) {
    std::fprintf(stderr, "http client: %s\n", client.error().c_str());
    return 1;
  }
  AppState state(std::move(*client));

  Dispatcher dispatcher;
  register_window_commands(dispatcher);
  register_placement_commands(dispatcher);
  register_launcher_commands(dispatcher);
  register_url_commands(dispatcher);
  register_info_commands(dispatcher);
  register_stats_commands(dispatcher);
  register_weather_commands(dispatcher, state);

  shell::Application app(embedded_config(), dispatcher);
  auto code = app.run(start_up);
  if (!code) {
    std::fprintf(stderr, "%s\n", code.error().c_str());
    return 1;
  }
  return *code;
}

} // namespace pellix
