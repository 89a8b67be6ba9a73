// Our platform layer over GTK 3 and WebKitGTK 4.1: windows from a declared
// configuration, pages served from compiled-in resources, the script bridge
// with its permissions, the opener, background tasks, the tray and exit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop_look.h"
#include "core/platform.h"
#include "shell/app_config.h"

typedef struct _GApplication GApplication;

namespace pellix::shell {

class WebWindow;
class Tray;

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool operator==(const TrayMenuItem&) const = default;
};

struct TrayConfig {
  std::string id;
  std::string title;  // shown by desktops in place of a tooltip
  // Found in the icon theme, at the size the panel draws.
  std::string icon_name;
  std::vector<TrayMenuItem> menu;
  std::function<void(const std::string& id)> on_menu;
};

// What a running instance can be asked from outside, by a second start's
// command line, `gapplication action` or the desktop entry's actions: each
// is an action of the application and a command-line option of the same
// name. The host declares them and decides what each does.
struct AppAction {
  std::string name;
  std::string help;  // the option's text in --help
  // Asked of an instance that does not run, it starts nothing.
  bool needs_running = false;
};
using ActionHandler = std::function<void(App& app, const std::string& action)>;

class Application final : public App {
public:
  // Every "invoke" of a page goes to `invoke`, on the main thread.
  Application(AppConfig config, InvokeHandler invoke, std::vector<AppAction> actions, ActionHandler on_action);
  ~Application() override;

  // Becomes the one instance of `config.identifier` on the session bus, or
  // hands the command line to the instance already there and answers its
  // exit code. The one instance initialises GTK, creates the configured
  // windows in order, calls `setup` once and runs the loop. Answers the exit
  // code, or an error for a failure before the loop ran (the caller treats
  // it as fatal).
  Result<int> run(int argc, char** argv, const std::function<Status(Application&)>& setup);

  // Schedules `work` on the main thread; callable from any thread.
  static void post_to_main(std::function<void()> work);
  // Runs `work` once on the main loop after `delay` (monotonic time).
  static void after(std::chrono::milliseconds delay, std::function<void()> work);

  Status create_tray(TrayConfig tray);
  // The tray's title and menu labels in the page's language.
  void set_tray_texts(const TrayTexts& texts);
  // The page of the window `label` drawn `scale` times its natural size
  // (the desktop's text scaling), once, whatever WebKit applies itself.
  void set_page_scale(const std::string& label, double scale);
  const AppConfig& config() const { return config_; }

  // App
  Window* window(const std::string& label) override;
  void exit(int code) override;
  Result<std::string> config_dir() override;
  Opener& opener() override;
  Applications& applications() override;
  Tasks& tasks() override;
  bool tray_host_available() const override;
  BarState bar_state() const override;
  void set_bar_state(BarState state) override;

  // Called by a window when it is gone; the loop ends with the last one.
  void forget_window(const std::string& label);
  // A page's command request, handed to the invoke handler.
  void invoke(Window* caller, const std::string& name, const Json& args, Reply reply);

private:
  struct Impl;
  struct Instance;
  // The first request to the one instance: creates the windows (all, or
  // those shown at login) and calls the setup. A failure ends the loop.
  Status start(bool at_login);
  Status start_windows(bool at_login);
  // Hooks the options, command lines and actions into GApplication.
  void listen(GApplication* gapp);
  // After the loop: the tray and the windows go, and their web processes
  // are given time to write what the pages stored.
  void wind_down();
  bool needs_running(const std::string& action) const;

  AppConfig config_;
  InvokeHandler invoke_;
  std::vector<AppAction> actions_;
  ActionHandler on_action_;
  std::unique_ptr<Impl> impl_;
};

} // namespace pellix::shell
