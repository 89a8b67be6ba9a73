// Any JSON arguments for any command: the dispatcher decodes them and
// answers exactly once, with a value or an error, never a crash. Bodies
// that touch the desktop run against do-nothing stand-ins.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "commands/commands.h"
#include "core/args.h"

using namespace pellix;

namespace {

class NullWindow : public Window {
public:
  const std::string& label() const override { return label_; }
  Status show() override { return {}; }
  Status hide() override { return {}; }
  Status focus() override { return {}; }
  Status close() override { return {}; }
  Status set_resizable(bool) override { return {}; }
  Status set_size(double, double) override { return {}; }
  Status set_position(double, double) override { return {}; }
  Result<bool> is_always_on_top() override { return false; }
  Status set_always_on_top(bool) override { return {}; }
  Result<std::optional<Monitor>> current_monitor() override { return std::optional<Monitor>(Monitor{0, 0, 1920, 1080, 1}); }
  Result<PhysicalPoint> outer_position() override { return PhysicalPoint{0, 0}; }
  Result<double> scale_factor() override { return 1.0; }
  Result<std::pair<double, double>> inner_size() override { return std::make_pair(1860.0, 64.0); }
  bool has_keyboard() override { return false; }
  Status take_keyboard() override { return {}; }
  Status release_keyboard() override { return {}; }
  void notify_page(const std::string&, const Json&) override {}

private:
  std::string label_ = "main";
};

class NullOpener : public Opener {
public:
  Status open_url(const std::string&) override { return {}; }
};
class NullProcesses : public Processes {
public:
  Status spawn(const std::vector<std::string>&) override { return {}; }
};
// Asynchronous bodies (weather, statistics) would reach the network or
// /proc: they are dropped, which answers with an error.
class DroppingTasks : public Tasks {
public:
  void run(std::function<Result<Json>()>, Reply) override {}
};

class NullApp : public App {
public:
  Window* window(const std::string& label) override { return label == "main" ? &main_ : nullptr; }
  void exit(int) override {}
  // No folder: the position file is neither read nor written.
  Result<std::string> config_dir() override { return fail("none"); }
  Opener& opener() override { return opener_; }
  Processes& processes() override { return processes_; }
  Tasks& tasks() override { return tasks_; }

private:
  NullWindow main_;
  NullOpener opener_;
  NullProcesses processes_;
  DroppingTasks tasks_;
};

const Dispatcher& dispatcher() {
  static const Dispatcher d = [] {
    Dispatcher made;
    register_window_commands(made);
    register_placement_commands(made);
    register_launcher_commands(made);
    register_url_commands(made);
    register_info_commands(made);
    register_stats_commands(made);
    return made;
  }();
  return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first line names the command, the rest is its argument object.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto line_end = text.find('\n');
  if (line_end == std::string_view::npos) return 0;
  std::string name(text.substr(0, line_end));
  // The bridge hands over only what its reader accepted: depth-limited JSON.
  Json args;
  try {
    args = Json::parse(text.substr(line_end + 1), [](int depth, Json::parse_event_t, Json&) {
      if (depth > 256) throw std::out_of_range("deep");
      return true;
    });
  } catch (const std::exception&) {
    return 0;
  }
  static NullApp app;
  int answers = 0;
  dispatcher().dispatch(name, args, Context{app, app.window("main")}, [&](Result<Json>) { ++answers; });
  if (answers != 1) std::abort();
  return 0;
}
