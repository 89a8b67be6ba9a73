// Our platform layer over GTK 3 and WebKitGTK 4.1: windows from a declared
// configuration, pages served from compiled-in resources, the script bridge
// with its permissions, the opener, background tasks, the tray and exit.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "commands/dispatcher.h"
#include "shell/config.h"

namespace pellix::shell {

class WebWindow;
class Tray;

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TrayConfig {
  std::string id;
  std::string title;  // shown by desktops in place of a tooltip
  std::vector<TrayMenuItem> menu;
  std::function<void(const std::string& id)> on_menu;
  // Never called by AppIndicator trays, which report no clicks; kept for
  // trays that do.
  std::function<void(bool left_button, bool released, bool double_click)> on_click;
};

class Application final : public App {
public:
  Application(AppConfig config, const Dispatcher& dispatcher);
  ~Application() override;

  // Initialises GTK, creates the configured windows in order, calls
  // `setup` once and runs the loop. Answers the exit code, or an error for
  // a failure before the loop ran (the caller treats it as fatal).
  Result<int> run(const std::function<Status(Application&)>& setup);

  // Schedules `work` on the main thread; callable from any thread.
  static void post_to_main(std::function<void()> work);

  Status create_tray(TrayConfig tray);
  bool has_default_icon() const;
  const AppConfig& config() const { return config_; }

  // App
  Window* window(const std::string& label) override;
  void exit(int code) override;
  Result<std::string> config_dir() override;
  Opener& opener() override;
  Processes& processes() override;
  Tasks& tasks() override;

  // Called by a window when it is gone; the loop ends with the last one.
  void forget_window(const std::string& label);
  const Dispatcher& dispatcher() const { return dispatcher_; }

private:
  struct Impl;
  AppConfig config_;
  const Dispatcher& dispatcher_;
  std::unique_ptr<Impl> impl_;
};

} // namespace pellix::shell
