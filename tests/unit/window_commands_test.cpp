/*
 * Drives the window commands and host actions against a fake application, then compares the
 * requests each fake window recorded, in order. Commands go by name through a dispatcher and give
 * an answer, while host actions, the search shortcut and the start-up timer act on the application
 * directly and are judged by their effects. Both routes change the same windows, so a step's
 * result depends on the steps before it. The closing tables build a new application for each row,
 * which keeps one row's state out of the next.
 */
#include <gtest/gtest.h>

#include "commands/commands.h"
#include "fakes.h"
#include "host/host_actions.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

// Registers the commands once per test and gives the application its two windows, "main" and
// "splash". The application owns the windows; `bar` and `splash` only point at them, so a test
// that erases a window must not use its pointer afterwards.
struct WindowCommands : ::testing::Test {
  WindowCommands() {
    register_window_commands(d);
    bar = &app.add_window("main");
    splash = &app.add_window("splash");
  }
  // Works only for commands that answer before `dispatch` returns: the callback writes to a local
  // variable, and `value()` throws if no answer has come. The "main" window is looked up on each
  // call, so a test may remove it between calls.
  Answer call(const std::string& name, const Json& args = Json::object()) {
    std::optional<Answer> answer;
    d.dispatch(name, args, Context{app, app.window("main")}, [&](Answer r) { answer = std::move(r); });
    return answer.value();
  }
  Dispatcher d;
  FakeApp app;
  FakeWindow* bar;
  FakeWindow* splash;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(WindowCommands, SplashDoneRevealsBarThenClosesSplash) {
  EXPECT_EQ(call("splash_done").value(), Json(nullptr));
  EXPECT_EQ(bar->log, (Log{"show", "focus", "on_top true"}));
  EXPECT_EQ(splash->log, (Log{"close"}));
}

TEST_F(WindowCommands, RevealIgnoresFailuresAndMissingWindows) {
  // A failing request is still logged, which lets the log prove that the later ones were tried.
  bar->failing = {"show", "focus"};
  app.windows.erase("splash");
  EXPECT_EQ(call("splash_done").value(), Json(nullptr));
  EXPECT_EQ(bar->log, (Log{"show", "focus", "on_top true"})) << "each request is tried after a failure";
  // Clearing destroys the bar too, so its log is checked before this, and only the answers are
  // checked after it.
  app.windows.clear();
  EXPECT_EQ(call("splash_done").value(), Json(nullptr));
  EXPECT_EQ(call("close_splash").value(), Json(nullptr));
  EXPECT_EQ(call("minimize_window").value(), Json(nullptr));
}

TEST_F(WindowCommands, CloseSplashTouchesOnlyTheSplash) {
  // The failed close is not reported: the answer is still null, unlike a failed
  // `toggle_always_on_top`.
  splash->failing = {"close"};
  EXPECT_EQ(call("close_splash").value(), Json(nullptr));
  EXPECT_EQ(splash->log, (Log{"close"}));
  EXPECT_TRUE(bar->log.empty());
}

TEST_F(WindowCommands, MinimizeHidesTheBar) {
  bar->visible = true;
  bar->failing = {"hide"};
  EXPECT_EQ(call("minimize_window").value(), Json(nullptr));
  EXPECT_EQ(bar->log, (Log{"hide"}));
}

TEST_F(WindowCommands, ToggleAlwaysOnTop) {
  bar->on_top = true;
  EXPECT_EQ(call("toggle_always_on_top").value(), Json(false));
  EXPECT_EQ(call("toggle_always_on_top").value(), Json(true));
  // An unreadable state counts as off, so the toggle turns it on.
  bar->failing = {"read_on_top"};
  // The real state is on, so a readable one would have given false; the answer true shows that the
  // fallback was used.
  bar->on_top = true;
  EXPECT_EQ(call("toggle_always_on_top").value(), Json(true));
  // Replaces the earlier failure, so the state can be read again. It is on after the last toggle,
  // hence the refused request is "on_top false".
  bar->failing = {"on_top"};
  auto failed = call("toggle_always_on_top");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (Failure{ErrorCode::WindowSystem, "on_top false failed"}));
}

TEST_F(WindowCommands, CloseWindowQuitsWithZero) {
  EXPECT_EQ(call("close_window").value(), Json(nullptr));
  EXPECT_EQ(app.exit_code, 0);
}

// The tray's items are actions of the host's table: each does what the
// same action does from the command line.
TEST_F(WindowCommands, TrayMenu) {
  EXPECT_EQ(tray_menu(), (std::vector<shell::TrayMenuItem>{{"show", "Afficher Pellix Toolbar"}, {"quit", "Quitter"}}));
  run_host_action(app, "show");
  EXPECT_EQ(bar->log, (Log{"show", "focus", "on_top true"}));
  EXPECT_EQ(splash->log, (Log{"close"}));
  // Names must match exactly: a different case, a trailing space or an empty name does nothing.
  // The log stays at the three entries left by "show".
  for (const char* ignored : {"Show", "quit ", "", "other"}) run_host_action(app, ignored);
  EXPECT_EQ(bar->log.size(), 3u);
  // Checks that no exit code is set, which differs from an exit code of 0.
  EXPECT_FALSE(app.exit_code);
  run_host_action(app, "quit");
  EXPECT_EQ(app.exit_code, 0);
}

// What the shell registers: every action once, as an action and an option,
// the desktop entry's among them, and only hide and quit refused to an
// instance that does not run.
TEST_F(WindowCommands, HostActionsAreRegisteredOnce) {
  std::vector<std::string> names, refused;
  for (const auto& action : application_actions()) {
    names.push_back(action.name);
    if (action.needs_running) refused.push_back(action.name);
    EXPECT_FALSE(action.help.empty()) << action.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"show", "hide", "toggle", "focus", "quit"}));
  EXPECT_EQ(refused, (std::vector<std::string>{"hide", "quit"}));
  std::vector<std::string_view> in_entry;
  // Reads the host's own table, since the choice for the desktop entry is checked there; "hide"
  // and "toggle" are left out of it.
  for (const auto& action : host_actions())
    if (action.desktop_entry) in_entry.push_back(action.name);
  EXPECT_EQ(in_entry, (std::vector<std::string_view>{"show", "focus", "quit"}));
}

TEST_F(WindowCommands, ShortcutTakesTheKeyboardOrLetsThePageGiveItBack) {
  // A hidden bar, or one shown without the keyboard: shown, given the
  // keyboard, and its page told so that it focuses the search field.
  focus_search(app);
  EXPECT_EQ(bar->log, (Log{"show", "take_keyboard", "notify pellix:focus-search {\"hadKeyboard\":false}"}));
  EXPECT_TRUE(bar->visible);
  // Pressed again: the page decides, and asks for the keyboard to go back.
  bar->log.clear();
  focus_search(app);
  EXPECT_EQ(bar->log, (Log{"notify pellix:focus-search {\"hadKeyboard\":true}"}));
  EXPECT_EQ(call("release_keyboard").value(), Json(nullptr));
  EXPECT_FALSE(bar->keyboard);
  EXPECT_TRUE(splash->log.empty());
}

TEST_F(WindowCommands, ShortcutWithoutABarDoesNothing) {
  app.windows.erase("main");
  focus_search(app);
  EXPECT_TRUE(splash->log.empty());
  // The erase destroyed the window, so the old pointer must not be kept.
  bar = nullptr;
}

TEST_F(WindowCommands, BarReadyRevealsOnlyWithoutASplash) {
  EXPECT_EQ(call("bar_ready").value(), Json(nullptr));
  EXPECT_TRUE(bar->log.empty()) << "the splash hands over in its own time";
  app.windows.erase("splash");
  EXPECT_EQ(call("bar_ready").value(), Json(nullptr));
  EXPECT_EQ(bar->log, (Log{"show", "focus", "on_top true"}));
}

// The page loaded again after its web process died, or the 20 s safety
// net of start-up: neither may show a bar the user has hidden, nor take the
// keyboard from where the user is typing.
TEST_F(WindowCommands, WhatTheUserHidStaysHidden) {
  struct Case {
    std::vector<std::string> steps;
    bool shown;
    const char* why;
  };
  const Case cases[] = {
      {{"timer"}, true, "a splash that never answered"},
      {{"splash_done", "timer"}, true, "revealed once, the timer leaves it"},
      {{"splash_done", "minimize_window", "timer"}, false, "hidden with Réduire"},
      {{"splash_done", "hide", "timer"}, false, "hidden with --hide"},
      {{"hide", "timer"}, false, "hidden before the splash handed over"},
      {{"splash_done", "minimize_window", "reload"}, false, "page loaded again"},
      {{"splash_done", "hide", "reload", "timer"}, false, "loaded again, then the timer"},
      {{"splash_done", "minimize_window", "show", "reload", "timer"}, true, "shown again by the user"},
      {{"splash_done", "minimize_window", "tray show", "timer"}, true, "shown from the tray"},
      {{"splash_done", "hide", "focus", "reload"}, true, "shown by the shortcut"},
      {{"reload"}, true, "a start at login, no splash"},
  };
  for (const auto& c : cases) {
    FakeApp fresh;
    FakeWindow& b = fresh.add_window("main");
    FakeWindow& s = fresh.add_window("splash");
    // Log length just before the latest step. For splash_done, minimize_window, timer, the log
    // holds three reveal entries and one "hide", so this is 4 at the timer and the length must
    // still be 4 after it.
    std::size_t before = 0;
    // Keeps the splash alive once it leaves the map, because `s` is still read after the steps.
    std::unique_ptr<FakeWindow> closed_splash;
    for (const auto& step : c.steps) {
      before = b.log.size();
      if (step == "timer") {
        bar_reveal_if_never_shown(fresh);
      } else if (step == "reload") {
        // The splash has to go before `bar_ready` is sent, as that command reveals nothing while
        // one exists.
        if (fresh.windows.count("splash")) closed_splash = std::move(fresh.windows.extract("splash").mapped());
        d.dispatch("bar_ready", Json::object(), Context{fresh, &b}, [](Answer r) { ASSERT_TRUE(r); });
      } else if (step == "tray show") {
        run_host_action(fresh, "show");
      } else if (step == "hide" || step == "show" || step == "focus") {
        run_host_action(fresh, step);
      } else {
        d.dispatch(step, Json::object(), Context{fresh, &b}, [](Answer r) { ASSERT_TRUE(r); });
      }
    }
    EXPECT_EQ(b.visible, c.shown) << c.why;
    if (c.steps.back() == "timer") {
      EXPECT_TRUE(s.closed) << c.why << ": the splash goes whatever the bar's state";
      // Only a timer running alone meets a bar neither shown nor hidden before; even a "hide"
      // ahead of it counts as the user's choice.
      bool first_reveal = c.steps.size() == 1;
      EXPECT_EQ(b.log.size() > before, first_reveal) << c.why << ": the timer shows and focuses only a bar never shown";
    }
    // A lone reload is left out because it is the first reveal and does add to the log.
    if (c.steps.back() == "reload" && c.steps.size() > 1) {
      EXPECT_EQ(b.log.size(), before) << c.why << ": a page loaded again neither shows nor focuses the bar";
    }
  }
}

TEST_F(WindowCommands, TrayAvailableAnswersTheDesktopsState) {
  EXPECT_EQ(call("tray_available").value(), Json(true));
  // Changed between two calls to show that the answer follows the current state, not the first one
  // read.
  app.tray_host = false;
  EXPECT_EQ(call("tray_available").value(), Json(false));
}

TEST_F(WindowCommands, HostActions) {
  struct Case {
    const char* action;
    Log bar;
    Log splash;
    std::optional<int> exit_code;
    bool keyboard = false;  // the bar has the keyboard before
    bool visible = false;   // the bar is shown before
  };
  // The first "focus" row starts without the keyboard and the second with it, which alone changes
  // the result. "toggle" depends on visibility instead: a hidden bar is revealed and the splash
  // closed, a shown one gets only "hide". An empty exit code means that nothing asked to quit.
  const Case cases[] = {
      {"show", {"show", "focus", "on_top true"}, {"close"}, {}},
      {"focus", {"show", "take_keyboard", "notify pellix:focus-search {\"hadKeyboard\":false}"}, {}, {}},
      // Again while the bar has the keyboard: its page gives it back.
      {"focus", {"notify pellix:focus-search {\"hadKeyboard\":true}"}, {}, {}, true},
      {"toggle", {"show", "focus", "on_top true"}, {"close"}, {}},
      {"toggle", {"hide"}, {}, {}, false, true},
      {"hide", {"hide"}, {}, {}},
      {"quit", {}, {}, 0},
      {"Show", {}, {}, {}},
      {"", {}, {}, {}},
  };
  for (const auto& c : cases) {
    FakeApp fresh;
    FakeWindow& b = fresh.add_window("main");
    FakeWindow& s = fresh.add_window("splash");
    // Set directly rather than through actions, so the log holds only what the tested action
    // requests.
    b.keyboard = c.keyboard;
    b.visible = c.visible;
    run_host_action(fresh, c.action);
    EXPECT_EQ(b.log, c.bar) << c.action;
    EXPECT_EQ(s.log, c.splash) << c.action;
    EXPECT_EQ(fresh.exit_code, c.exit_code) << c.action;
  }
}
