// The road from process start to the running loop: the commands, the two
// windows, then the reveal timer and the tray once the loop is ready.
#include "host/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "commands/commands.h"
#include "host/embedded_config.h"
#include "host/host_actions.h"
#include "core/stored_file.h"
#include "services/calculator_module.h"
#include "shell/application.h"
#include "shell/clipboard.h"
#include "shell/desktop_look_watch.h"
#include "shell/global_shortcut.h"
#include "shell/session_dbus.h"
#include "shell/signals.h"

namespace pellix {

namespace {

// The safety net of the splash hand-over: whatever the splash page did,
// the splash is gone 20 s after start-up, and the bar shown unless it was
// shown already (the user may have hidden it since, and be typing elsewhere).
constexpr std::chrono::seconds kRevealDelay{20};

Status start_up(shell::Application& app) {
  shell::Application::after(kRevealDelay, [&app] { bar_reveal_if_never_shown(app); });
  // A run killed while it wrote a stored file left its temporary file behind.
  if (auto dir = app.config_dir()) remove_stale_temporaries(*dir);
  shell::TrayConfig tray;
  tray.id = kTrayId;
  tray.title = kTrayTitle;
  tray.icon_name = kTrayIcon;
  tray.menu = tray_menu();
  tray.on_menu = [&app](const std::string& id) { run_host_action(app, id); };
  // A session's end or a kill ends the program as "Quitter" does.
  shell::quit_on_signals([&app] { run_host_action(app, "quit"); });
  // The tray is a convenience: the bar works without it.
  if (auto made = app.create_tray(std::move(tray)); !made)
    std::fprintf(stderr, "pas d'icône dans la zone de notification: %s\n", made.error().c_str());
  return {};
}

} // namespace

int run(int argc, char** argv) {
  auto client = HttpClient::create();
  if (!client) {
    std::fprintf(stderr, "http client: %s\n", client.error().c_str());
    return 1;
  }

  // Until the application runs, nobody is told of a change of look.
  std::function<void(const DesktopLookState&)> look_changed;
  shell::DesktopLookWatch look([&look_changed](const DesktopLookState& state) {
    if (look_changed) look_changed(state);
  });

  Dispatcher dispatcher;
  register_window_commands(dispatcher);
  register_window_operations(dispatcher);
  register_placement_commands(dispatcher, [&look] { return look.state().text_scale; });
  // One reading of the installed applications, for launching and searching.
  auto installed = std::make_shared<DesktopEntries>();
  // What the user launches, which ranks the search.
  std::shared_ptr<LaunchHistory> launches = LaunchHistory::for_this_user();
  register_launcher_commands(dispatcher, installed, launches);
  // A run killed while it wrote the record left its temporary file behind.
  if (auto slash = launches->path().rfind('/'); slash != std::string::npos)
    remove_stale_temporaries(launches->path().substr(0, slash));
  register_url_commands(dispatcher);
  register_info_commands(dispatcher, AutostartFiles::for_this_program());
  register_stats_commands(dispatcher);
  register_weather_commands(dispatcher, std::move(*client));
  AppIndex apps(installed, launches.get());
  register_app_search_commands(dispatcher, apps);
  // Opened on the first text that holds a digit, never at start.
  CalculatorModule calculator(CalculatorModule::default_candidates());
  shell::DesktopClipboard clipboard;
  register_calculator_commands(dispatcher, calculator, clipboard);
  shell::DbusSessionControl session;
  register_session_commands(dispatcher, session);

  shell::Application app(embedded_config(), [&dispatcher](App& app, Window* caller, const std::string& name,
                                                          const Json& args, Reply reply) {
    dispatcher.dispatch(name, args, Context{app, caller}, std::move(reply));
  }, application_actions(), [](App& app, const std::string& action) { run_host_action(app, action); });
  shell::DesktopShortcut shortcut([&app] { focus_search(app); }, [&app, &shortcut] {
    announce_shortcut(app, shortcut);
  });
  register_shortcut_commands(dispatcher, shortcut);
  register_look_commands(dispatcher, look, [&app](const TrayTexts& texts) { app.set_tray_texts(texts); });
  look_changed = [&app](const DesktopLookState& state) {
    app.set_page_scale("main", state.text_scale);
    announce_look(app, state);
  };
  // Runs in the one instance only: a second start hands its command line over and ends.
  auto code = app.run(argc, argv, [&apps, &shortcut, &look](shell::Application& app) {
    look.start();
    // Told now as well as at each change: WebKit may enlarge the page on its
    // own even where the bar's scaling stays 1. The splash's window keeps
    // its size, so its page is drawn at the size it was made for.
    app.set_page_scale("main", look.state().text_scale);
    app.set_page_scale("splash", 1.0);
    // Built off the main thread now, so that the first letters typed find it ready.
    app.tasks().run([&apps]() -> Answer { return Json(apps.catalog()->size()); }, [](Answer) {});
    // Bound before the page runs; without a binding start-up goes on, and
    // the settings panel tells why.
    auto stored = stored_shortcut(app);
    shortcut.start(stored, check_accelerator(stored, shortcut));
    if (auto state = shortcut.state(); state.code)
      std::fprintf(stderr, "pellix-toolbar: %s\n", state.message.c_str());
    return start_up(app);
  });
  if (!code) {
    std::fprintf(stderr, "%s\n", code.error().c_str());
    return 1;
  }
  return *code;
}

} // namespace pellix
