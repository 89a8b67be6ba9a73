// Any JSON arguments for any command: the dispatcher decodes them and
// answers exactly once, with a value or an error, never a crash. Bodies
// that touch the desktop run against do-nothing stand-ins.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <glib.h>

#include "commands/commands.h"
#include "core/args.h"
#include "answer_fakes.h"
#include "fakes.h"

using namespace pellix;

namespace {

// Asynchronous bodies (weather, statistics) would reach the network or
// /proc: they are dropped, which answers with an error.
class DroppingTasks : public Tasks {
public:
  void run(std::function<Answer()>, Reply) override {}
};

// The unit tests' stand-ins, kept in step with the interfaces; no folder,
// so the position and autostart files are neither read nor written.
class NullApp : public pellix::testing::FakeApp {
public:
  NullApp() { add_window("main"); }
  Tasks& tasks() override { return dropping_; }

private:
  DroppingTasks dropping_;
};

// Under /dev/null nothing can be created, even by root.
const Dispatcher& dispatcher() {
  static const Dispatcher d = [] {
    Dispatcher made;
    register_window_commands(made);
    register_placement_commands(made, [] { return 1.5; });
    register_launcher_commands(made);
    register_url_commands(made);
    register_info_commands(made, AutostartFiles("/dev/null/config", {}, "/dev/null/pellix-toolbar"));
    register_stats_commands(made);
    static pellix::testing::FakeGlobalShortcut shortcut;
    register_shortcut_commands(made, shortcut);
    static pellix::testing::FakeCalculator calculator;
    static pellix::testing::FakeClipboard clipboard;
    register_calculator_commands(made, calculator, clipboard);
    static pellix::testing::FakeSessionControl session;
    register_session_commands(made, session);
    static struct : DesktopLook {
      DesktopLookState state() const override { return {{"de_DE.UTF-8", "C"}, "dark", "Cantarell", 11, 1.5}; }
    } look;
    register_look_commands(made, look, [](const TrayTexts&) {});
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
  auto counted = std::make_shared<int>(0);
  dispatcher().dispatch(name, args, Context{app, app.window("main")}, [counted](Answer) { ++*counted; });
  // The program-button commands answer once the installed entries have been
  // read, from the main loop.
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (*counted == 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (*counted != 1) std::abort();
  return 0;
}
