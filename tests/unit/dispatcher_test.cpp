/*
 * Sends named requests through a Dispatcher and checks what comes back: which arguments are
 * decoded or refused, which body runs and where, and how many answers arrive. A request passes the
 * name lookup, then argument decoding, then a synchronous, asynchronous or deferred body, and its
 * result returns through a Reply that settles once, with a Dropped error if it is let go
 * unanswered. The dispatcher tests register small commands of their own, while the window tests
 * register the real command groups against fakes that record what they are asked. The last tests
 * hold the table of error codes and their words together.
 */
#include <gtest/gtest.h>

#include "commands/commands.h"
#include <algorithm>
#include <set>

#include "fakes.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

// A dispatcher with one command of each argument type whose body echoes
// what it decoded, so the decoding rules are seen from the outside.
Dispatcher echo_dispatcher(int* runs) {
  // Entries are given by position: name, arguments, synchronous body, asynchronous body. The
  // bodies keep the pointer `runs`, so the counter must outlive the dispatcher.
  Dispatcher d;
  d.add({"echo_str", {{"appName", ArgType::String}}, [runs](Context&, const Args& a) -> Answer {
           ++*runs;
           return Json(a.str("appName"));
         }, {}});
  d.add({"echo_xy", {{"x", ArgType::Number}, {"y", ArgType::Number}}, [runs](Context&, const Args& a) -> Answer {
           ++*runs;
           return Json{{"x", a.num("x")}, {"y", a.num("y")}};
         }, {}});
  d.add({"echo_flag", {{"enabled", ArgType::Boolean}}, [runs](Context&, const Args& a) -> Answer {
           ++*runs;
           return Json(a.flag("enabled"));
         }, {}});
  d.add({"no_args", {}, [runs](Context&, const Args&) -> Answer {
           ++*runs;
           return Json(nullptr);
         }, {}});
  return d;
}

// Sends one request as the window "main" and returns its answer. The callback writes to locals of
// this function, so it suits only requests answered before dispatch returns; a test that holds
// replies back must dispatch by itself with storage that lives longer.
Answer call(const Dispatcher& d, FakeApp& app, const std::string& name, const Json& args) {
  std::optional<Answer> answer;
  int answers = 0;
  d.dispatch(name, args, Context{app, app.window("main")}, [&](Answer r) {
    ++answers;
    answer = std::move(r);
  });
  EXPECT_EQ(answers, 1) << "every request is answered exactly once";
  return answer.value_or(fail(ErrorCode::Internal, "no answer"));
}

// A task runner that keeps its work until the test runs it, as worker
// threads busy elsewhere would.
class HeldTasks : public Tasks {
public:
  void run(std::function<Answer()> work, Reply done) override { held.emplace_back(std::move(work), std::move(done)); }
  void finish_all() {
    // The list is taken out before any job runs: a reply that sends a new request appends to
    // `held`, which would invalidate the loop if it walked that vector. Such new jobs wait for the
    // next finish_all.
    auto jobs = std::exchange(held, {});
    for (auto& [work, done] : jobs) std::move(done)(work());
  }
  std::vector<std::pair<std::function<Answer()>, Reply>> held;
};

TEST(Dispatcher, SharedCommandsAnswerAFloodWithOneTask) {
  Dispatcher d;
  int samples = 0;
  // The last field, true, lets requests that arrive while a task is pending share its answer. The
  // body counts its own runs, so the answer tells which sample it came from.
  d.add({"stats", {}, {}, [&](const Args&) -> Answer { return Json(++samples); }, true});
  d.add({"weather", {{"city", ArgType::String}}, {}, [](const Args& a) -> Answer { return Json(a.str("city")); }});
  struct App : FakeApp {
    Tasks& tasks() override { return held; }
    HeldTasks held;
  } app;
  // Declared after `app` and so destroyed before it. A reply still held at that point would settle
  // into a dead vector, which is why each round of requests ends with finish_all.
  std::vector<Answer> answers;
  auto ask = [&](const std::string& name, Json args = Json::object()) {
    d.dispatch(name, args, Context{app, nullptr}, [&](Answer r) { answers.push_back(std::move(r)); });
  };
  for (int i = 0; i < 2000; ++i) ask("stats");
  ask("weather", {{"city", "Lyon"}});
  // One statistics task and the weather task, not 2,001 tasks ahead of it.
  EXPECT_EQ(app.held.held.size(), 2u);
  app.held.finish_all();
  ASSERT_EQ(answers.size(), 2001u);
  EXPECT_EQ(samples, 1);
  // The statistics task was queued first, so its 2,000 answers fill indexes 0 to 1999, each with
  // sample 1, and the weather answer lands at 2000.
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(answers[i].value(), Json(1));
  EXPECT_EQ(answers[2000].value(), Json("Lyon"));

  // A request after the answer starts a fresh sample.
  answers.clear();
  ask("stats");
  app.held.finish_all();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), Json(2));
}

// Sharing is refused when the command is registered, not when it is called. Requests with
// different arguments need different answers, and a synchronous body is done before a second
// request could join it.
TEST(Dispatcher, OnlyAsyncCommandsWithoutArgumentsShareAnswers) {
  Dispatcher d;
  auto body = [](const Args&) -> Answer { return Json(nullptr); };
  EXPECT_THROW(d.add({"with_args", {{"city", ArgType::String}}, {}, body, true}), std::logic_error);
  EXPECT_THROW(d.add({"sync", {}, [](Context&, const Args&) -> Answer { return Json(nullptr); }, {}, true}),
               std::logic_error);
}

} // namespace

TEST(Dispatcher, DecodingRules) {
  struct Case {
    const char* name;
    const char* args;
    const char* expect;  // JSON of the answer, or nullptr for an error
    const char* error;   // substring the error must contain
  };
  // Each row sets exactly one of `expect` and `error`, as the checks below read only the one that
  // applies. The rows show that unknown keys are ignored, that null counts as missing while a
  // wrong type is invalid, that arguments which are no object act like an empty one, and that with
  // two bad arguments the first declared is reported. The integer 18446744073709551615 does not
  // fit a double exactly and comes back as 1.8446744073709552e19.
  const Case cases[] = {
      {"echo_str", R"({"appName":"calc.exe"})", R"("calc.exe")", nullptr},
      {"echo_str", R"({"appName":"x","extra":[1,2]})", R"("x")", nullptr},
      {"echo_str", R"({})", nullptr, "« appName » manquant"},
      {"echo_str", R"({"app_name":"calc.exe"})", nullptr, "« appName » manquant"},
      {"echo_str", R"({"appName":null})", nullptr, "« appName » manquant"},
      {"echo_str", R"({"appName":42})", nullptr, "« appName » invalide"},
      {"echo_str", R"(null)", nullptr, "« appName » manquant"},
      {"echo_str", R"([1,2])", nullptr, "« appName » manquant"},
      {"echo_xy", R"({"x":10,"y":20.5})", R"({"x":10.0,"y":20.5})", nullptr},
      {"echo_xy", R"({"x":1e308,"y":-1e308})", R"({"x":1e308,"y":-1e308})", nullptr},
      {"echo_xy", R"({"x":18446744073709551615,"y":0})", R"({"x":1.8446744073709552e19,"y":0.0})", nullptr},
      {"echo_xy", R"({"x":10,"y":"20"})", nullptr, "« y » invalide"},
      {"echo_xy", R"({"x":true,"y":"20"})", nullptr, "« x » invalide"},
      {"echo_flag", R"({"enabled":true})", "true", nullptr},
      {"echo_flag", R"({"enabled":"true"})", nullptr, "« enabled » invalide"},
      {"echo_flag", R"({"enabled":1})", nullptr, "« enabled » invalide"},
      {"no_args", R"({"anything":1})", "null", nullptr},
      {"no_args", R"("not an object")", "null", nullptr},
      {"No_args", R"({})", nullptr, "commande inconnue: No_args"},
      {"", R"({})", nullptr, "commande inconnue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    int runs = 0;
    // A new dispatcher and counter for each row, so that `runs` tells about this request alone.
    Dispatcher d = echo_dispatcher(&runs);
    FakeApp app;
    auto answer = call(d, app, c.name, Json::parse(c.args));
    if (c.expect) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(*answer, Json::parse(c.expect));
      EXPECT_EQ(runs, 1);
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_NE(answer.error().message.find(c.error), std::string::npos) << answer.error();
      // The expected code follows from the first letter: the registered names begin with 'e' or
      // 'n', while "No_args" and the empty name, whose first character is the terminator, are
      // unknown commands. A refused row for a command with another initial needs this condition
      // extended.
      EXPECT_EQ(answer.error().code, c.name[0] == 'e' || c.name[0] == 'n' ? ErrorCode::BadArgument
                                                                          : ErrorCode::UnknownCommand);
      EXPECT_EQ(runs, 0) << "no body runs for a rejected request";
    }
  }
}

TEST(Dispatcher, ArgumentErrorsNameCommandAndKey) {
  int runs = 0;
  Dispatcher d = echo_dispatcher(&runs);
  FakeApp app;
  auto answer = call(d, app, "echo_xy", Json::parse(R"({"x":1})"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, ErrorCode::BadArgument);
  EXPECT_NE(answer.error().message.find("echo_xy"), std::string::npos);
  EXPECT_NE(answer.error().message.find("y"), std::string::npos);
}

// FakeApp's runner works at once on the calling thread, so `call` can be used for an asynchronous
// command. Its counter shows that the first request went through the runner and that the second,
// without its city, was refused before it.
TEST(Dispatcher, AsyncBodiesRunOnTheTaskRunner) {
  Dispatcher d;
  d.add({"slow", {{"city", ArgType::String}}, {}, [](const Args& a) -> Answer { return Json(a.str("city")); }});
  FakeApp app;
  auto answer = call(d, app, "slow", Json{{"city", "Lyon"}});
  EXPECT_EQ(app.tasks_.runs, 1);
  EXPECT_EQ(answer.value(), Json("Lyon"));
  // A rejected request never reaches the runner.
  answer = call(d, app, "slow", Json::object());
  EXPECT_FALSE(answer);
  EXPECT_EQ(app.tasks_.runs, 1);
}

TEST(Dispatcher, ThrowingBodyStillAnswers) {
  Dispatcher d;
  // The unfinished JSON text makes parse throw inside the body. The exception must not leave
  // dispatch, and `call` checks that it becomes one answer.
  d.add({"boom", {}, [](Context&, const Args&) -> Answer { return Json::parse("{"); }, {}});
  FakeApp app;
  auto answer = call(d, app, "boom", Json::object());
  EXPECT_FALSE(answer);
}

TEST(Dispatcher, RejectsBadRegistrations) {
  Dispatcher d;
  register_window_commands(d);
  // The same names a second time are refused, and so is the entry below, which has no body at all.
  EXPECT_THROW(register_window_commands(d), std::logic_error);
  EXPECT_THROW(d.add({"neither", {}, {}, {}}), std::logic_error);
}

TEST(Reply, SettlesExactlyOnce) {
  std::vector<Answer> answers;
  {
    Reply reply([&](Answer r) { answers.push_back(std::move(r)); });
    Reply moved = std::move(reply);
    // A reply is called as an rvalue, since answering uses it up. The obligation went to `moved`
    // with the move, and this call settles it.
    std::move(moved)(Json(7));
    std::move(moved)(Json(8));  // already settled: nothing more reaches the page
  }
  // Checked after the block, when both replies are destroyed: if either still owed an answer, its
  // destructor would have added a second one here.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), Json(7));
}

TEST(Reply, DroppedUnansweredSettlesWithAnError) {
  std::vector<Answer> answers;
  {
    Reply reply([&](Answer r) { answers.push_back(std::move(r)); });
    Reply moved = std::move(reply);  // the moved-from reply owes nothing
  }
  // `moved` is destroyed still owing its answer and gives the Dropped error; `reply`, destroyed
  // after it, must add nothing.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error(), (Failure{ErrorCode::Dropped, Reply::kDropped}));
}

// A task runner that loses its work, as one being torn down would.
class LosingTasks : public Tasks {
public:
  // The reply is taken by value, so it is destroyed by the end of this call, and that destruction
  // is what answers the request.
  void run(std::function<Answer()>, Reply) override {}
};

TEST(Dispatcher, AsyncRequestLostByTheRunnerStillAnswers) {
  Dispatcher d;
  d.add({"slow", {}, {}, [](const Args&) -> Answer { return Json(1); }});
  struct App : FakeApp {
    Tasks& tasks() override { return losing; }
    LosingTasks losing;
  } app;
  std::optional<Answer> answer;
  d.dispatch("slow", Json::object(), Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
  // The loss is reported before dispatch returns, with the same failure as for any dropped reply,
  // so the page is not left waiting.
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error(), (Failure{ErrorCode::Dropped, Reply::kDropped}));
}

TEST(Dispatcher, DeferredBodiesAnswerWhenTheyChoose) {
  Dispatcher d;
  std::optional<Reply> held;
  // A deferred body receives the reply itself and may keep it past its own return. For a negative
  // n it throws before the reply is moved into `held`, so that request must be settled without the
  // body's help.
  d.add({.name = "later", .args = {{"n", ArgType::Number}}, .sync = nullptr, .async = nullptr,
         .deferred = [&](Context&, const Args& a, Reply reply) {
           if (a.num("n") < 0) throw std::runtime_error("négatif");
           held.emplace(std::move(reply));
         }});
  FakeApp app;
  std::vector<Answer> answers;
  auto send = [&](const Json& args) {
    d.dispatch("later", args, Context{app, nullptr}, [&](Answer r) { answers.push_back(std::move(r)); });
  };
  send(Json{{"n", 1}});
  EXPECT_TRUE(answers.empty()) << "no answer before the body gives one";
  std::move (*held)(Json(2));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), Json(2));
  // Rejected arguments never reach the body; a body that throws still answers.
  send(Json::object());
  send(Json{{"n", -1}});
  // Index 1 is the request without n, refused in decoding; index 2 is n = -1, whose body threw.
  // The runner's count stays 0 because deferred bodies do not go through it.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_FALSE(answers[1]);
  EXPECT_FALSE(answers[2]);
  EXPECT_EQ(app.tasks_.runs, 0);
  // An entry with both a synchronous and a deferred body is ambiguous and is refused, as one with
  // none is.
  EXPECT_THROW(d.add({.name = "both", .args = {}, .sync = [](Context&, const Args&) -> Answer { return Json(1); },
                      .async = nullptr, .deferred = [](Context&, const Args&, Reply) {}}),
               std::logic_error);
}

// The window.* group, as the page reaches it: through the one dispatcher,
// its arguments decoded like every command's.
struct WindowGroup : ::testing::Test {
  // All four groups share one dispatcher, as a name registered twice would throw here and fail
  // every test of the fixture.
  WindowGroup() {
    register_window_commands(d);
    register_window_operations(d);
    register_placement_commands(d);
    register_url_commands(d);
    bar.area = Rect{0, 0, 3840, 1080};  // two 1920x1080 monitors side by side
  }
  Answer run(const std::string& name, const Json& args = Json::object()) { return call(d, app, name, args); }
  Dispatcher d;
  FakeApp app;
  // The label must be "main", the window that `call` names as the caller. The member stands after
  // `app` because its initialiser uses it.
  FakeWindow& bar = app.add_window("main");
};

TEST_F(WindowGroup, PagesMayCallTheTableAndNothingElse) {
  bar.x = 40;
  bar.y = 900;
  EXPECT_EQ(run("window.position").value(), (Json{{"x", 40.0}, {"y", 900.0}}));
  EXPECT_EQ(run("window.global_pointer").value(), Json(true));
  bar.global = false;
  EXPECT_EQ(run("window.global_pointer").value(), Json(false));
  // What no page may do to a window, and operations that are gone.
  for (const char* refused : {"window.set_size", "window.show", "window.hide", "window.set_focus",
                              "window.set_resizable", "window.set_decorations", "window.create", "webview.create",
                              "window.outer_position", "window.scale_factor", "window.is_visible",
                              "window.inner_size", "app.name", "opener.open_url", "opener.open_path",
                              "fs.read_file", "shell.execute", "window.", "Window.position", "invoke"}) {
    // The arguments would suit a resize, so the refusal comes from the name alone. The names are
    // matched whole and with their case: "window." and "Window.position" are as unknown as
    // "shell.execute".
    auto answer = run(refused, Json{{"width", 10}, {"height", 10}});
    ASSERT_FALSE(answer) << refused;
    EXPECT_EQ(answer.error(), Dispatcher::unknown_command(refused));
  }
  EXPECT_EQ(bar.log, std::vector<std::string>{}) << "a refused request touches no window";
}

TEST_F(WindowGroup, PositionIsLogicalOnScaledMonitors) {
  // At scale 2 the fake reports its position in physical pixels, 200 and 101, and the page must
  // get 100 and 50.5 back. The fake truncates to whole pixels, so test positions should be whole
  // once multiplied by the scale.
  bar.monitor = Monitor{0, 0, 3840, 2160, 2.0};
  bar.x = 100;
  bar.y = 50.5;
  EXPECT_EQ(run("window.position").value(), (Json{{"x", 100.0}, {"y", 50.5}}));
  bar.monitor = Monitor{0, 0, 1920, 1080, 0.0};
  EXPECT_FALSE(run("window.position")) << "a broken scale factor is no position";
}

TEST_F(WindowGroup, ArgumentsAreDecodedLikeCommands) {
  EXPECT_EQ(run("window.set_position", {{"x", 10.5}, {"y", 3}}).value(), Json(nullptr));
  EXPECT_EQ(bar.log, (std::vector<std::string>{"position 10.5 3"}));
  struct Case {
    Json args;
    const char* error_part;
  };
  // The last row overflows to infinity, which JSON text cannot express but a value built in C++
  // can hold. It has the right type, so it takes a check for finite numbers to refuse it.
  const Case refused[] = {
      {{{"y", 1}}, "« x » manquant"},
      {{{"x", "1"}, {"y", 1}}, "« x » invalide"},
      {{{"x", 1}, {"y", nullptr}}, "« y » manquant"},
      {{{"x", 1}, {"y", true}}, "« y » invalide"},
      {{{"x", 1e308 * 10}, {"y", 1}}, "non finie"},
  };
  for (const auto& c : refused) {
    auto answer = run("window.set_position", c.args);
    ASSERT_FALSE(answer) << c.args.dump();
    EXPECT_EQ(answer.error().code, ErrorCode::BadArgument);
    EXPECT_NE(answer.error().message.find(c.error_part), std::string::npos) << answer.error();
  }
  EXPECT_EQ(bar.log.size(), 1u) << "a refused request moves nothing";
  EXPECT_FALSE(run("open_link", {{"url", 7}}));
  EXPECT_TRUE(app.opener_.opened.empty());
}

TEST_F(WindowGroup, PositionsStayOnTheDesktop) {
  // With the fake's height of 64, the window fits while x is at most 3840 - 1400 = 2440 and y at
  // most 1080 - 64 = 1016. Positions beyond an edge are moved to it and the request still
  // succeeds.
  bar.width = 1400;
  struct Case {
    double x, y;
    const char* moved;
  };
  const Case cases[] = {
      {100, 200, "position 100 200"},
      {3000, 500, "position 2440 500"},   // the window's right edge at the desktop's
      {65636, 100, "position 2440 100"},  // would wrap to 100 at 16 bits
      {-70000, -1e300, "position 0 0"},
      {1e300, 5000, "position 2440 1016"},
  };
  for (const auto& c : cases) {
    bar.log.clear();
    EXPECT_EQ(run("window.set_position", {{"x", c.x}, {"y", c.y}}).value(), Json(nullptr));
    EXPECT_EQ(bar.log, (std::vector<std::string>{c.moved})) << c.x << ", " << c.y;
  }
  // A desktop narrower than the window: its left edge.
  bar.area = Rect{-100, 0, 800, 600};
  // Here the right limit, -100 + 800 - 1400 = -700, lies left of the desktop's own edge at -100,
  // so the left edge has to win. The y of 10 is below its limit of 536 and stays.
  bar.log.clear();
  ASSERT_TRUE(run("window.set_position", {{"x", 500}, {"y", 10}}));
  EXPECT_EQ(bar.log, (std::vector<std::string>{"position -100 10"}));
}

TEST_F(WindowGroup, WithoutACallingWindowNothingIsTouched) {
  for (const char* name : {"window.position", "window.global_pointer"}) {
    std::optional<Answer> answer;
    // Dispatched directly because `call` would pass the window "main". That window exists in the
    // app, so the test also shows that the commands do not fall back on it.
    d.dispatch(name, Json::object(), Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer) << name;
  }
}

TEST_F(WindowGroup, ClickedLinksGoToTheOpener) {
  EXPECT_TRUE(run("open_link", {{"url", "mailto:someone@example.org"}}));
  // The command leaves the choice of schemes to the opener: the file URL reaches it too, and its
  // refusal comes back word for word under the code Opener. The fake records a URL before it
  // fails, so both are listed.
  app.opener_.error = "schéma non autorisé par l'ouvreur: file";
  EXPECT_EQ(run("open_link", {{"url", "file:///etc/passwd"}}).error(),
            (Failure{ErrorCode::Opener, "schéma non autorisé par l'ouvreur: file"}));
  EXPECT_EQ(app.opener_.opened, (std::vector<std::string>{"mailto:someone@example.org", "file:///etc/passwd"}));
}

TEST(ErrorCodes, EachCodeHasOneUniqueWord) {
  std::set<ErrorCode> codes;
  std::set<std::string_view> names;
  for (const auto& entry : error_codes()) {
    SCOPED_TRACE(std::string(entry.name));
    EXPECT_TRUE(codes.insert(entry.code).second) << "listed twice";
    EXPECT_TRUE(names.insert(entry.name).second) << "word given twice";
    EXPECT_FALSE(entry.meaning.empty());
    EXPECT_TRUE(std::all_of(entry.name.begin(), entry.name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }));
    EXPECT_EQ(code_name(entry.code), entry.name);
    EXPECT_EQ(code_named(entry.name), entry.code);
  }
  // Every code of the enumeration is in the table (NoBridge is the last).
  EXPECT_EQ(codes.size(), static_cast<std::size_t>(ErrorCode::NoBridge) + 1);
  EXPECT_EQ(code_named("programme introuvable"), std::nullopt);
}

TEST(ErrorCodes, ShortcutRefusalsKeepTheirWords) {
  // The words the page reads for the shortcut's refusals (ui/text.js) stay
  // what they were.
  for (const char* word : {"invalid", "modifier", "need_modifier", "need_key", "reserved", "unknown_key", "taken",
                           "unavailable", "desktop", "refused", "timeout", "not_stored"}) {
    // Spelled out because renaming a word in the table would still pass the uniqueness test above,
    // yet break the page.
    auto code = code_named(word);
    ASSERT_TRUE(code) << word;
    EXPECT_EQ(code_name(*code), word);
  }
}

TEST(ErrorCodes, FailuresCrossTheBridgeAsCodeAndText) {
  // The page gets the code as its word, not its number, so the enumeration can be reordered
  // without changing what crosses.
  EXPECT_EQ(failure_json(Failure{ErrorCode::AppNotFound, "programme introuvable"}),
            (Json{{"code", "app_not_found"}, {"message", "programme introuvable"}}));
}
