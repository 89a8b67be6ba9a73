#include <gtest/gtest.h>

#include "commands/commands.h"
#include "fakes.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

// A dispatcher with one command of each argument type whose body echoes
// what it decoded, so the decoding rules are seen from the outside.
Dispatcher echo_dispatcher(int* runs) {
  Dispatcher d;
  d.add({"echo_str", {{"appName", ArgType::String}}, [runs](Context&, const Args& a) -> Result<Json> {
           ++*runs;
           return Json(a.str("appName"));
         }, {}});
  d.add({"echo_xy", {{"x", ArgType::Number}, {"y", ArgType::Number}}, [runs](Context&, const Args& a) -> Result<Json> {
           ++*runs;
           return Json{{"x", a.num("x")}, {"y", a.num("y")}};
         }, {}});
  d.add({"echo_flag", {{"enabled", ArgType::Boolean}}, [runs](Context&, const Args& a) -> Result<Json> {
           ++*runs;
           return Json(a.flag("enabled"));
         }, {}});
  d.add({"no_args", {}, [runs](Context&, const Args&) -> Result<Json> {
           ++*runs;
           return Json(nullptr);
         }, {}});
  return d;
}

Result<Json> call(const Dispatcher& d, FakeApp& app, const std::string& name, const Json& args) {
  std::optional<Result<Json>> answer;
  int answers = 0;
  d.dispatch(name, args, Context{app, app.window("main")}, [&](Result<Json> r) {
    ++answers;
    answer = std::move(r);
  });
  EXPECT_EQ(answers, 1) << "every request is answered exactly once";
  return answer.value_or(fail("no answer"));
}

// A task runner that keeps its work until the test runs it, as worker
// threads busy elsewhere would.
class HeldTasks : public Tasks {
public:
  void run(std::function<Result<Json>()> work, Reply done) override { held.emplace_back(std::move(work), std::move(done)); }
  void finish_all() {
    auto jobs = std::exchange(held, {});
    for (auto& [work, done] : jobs) std::move(done)(work());
  }
  std::vector<std::pair<std::function<Result<Json>()>, Reply>> held;
};

TEST(Dispatcher, SharedCommandsAnswerAFloodWithOneTask) {
  Dispatcher d;
  int samples = 0;
  d.add({"stats", {}, {}, [&](const Args&) -> Result<Json> { return Json(++samples); }, true});
  d.add({"weather", {{"city", ArgType::String}}, {}, [](const Args& a) -> Result<Json> { return Json(a.str("city")); }});
  struct App : FakeApp {
    Tasks& tasks() override { return held; }
    HeldTasks held;
  } app;
  std::vector<Result<Json>> answers;
  auto ask = [&](const std::string& name, Json args = Json::object()) {
    d.dispatch(name, args, Context{app, nullptr}, [&](Result<Json> r) { answers.push_back(std::move(r)); });
  };
  for (int i = 0; i < 2000; ++i) ask("stats");
  ask("weather", {{"city", "Lyon"}});
  // One statistics task and the weather task, not 2,001 tasks ahead of it.
  EXPECT_EQ(app.held.held.size(), 2u);
  app.held.finish_all();
  ASSERT_EQ(answers.size(), 2001u);
  EXPECT_EQ(samples, 1);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(answers[i].value(), Json(1));
  EXPECT_EQ(answers[2000].value(), Json("Lyon"));

  // A request after the answer starts a fresh sample.
  answers.clear();
  ask("stats");
  app.held.finish_all();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), Json(2));
}

TEST(Dispatcher, OnlyAsyncCommandsWithoutArgumentsShareAnswers) {
  Dispatcher d;
  auto body = [](const Args&) -> Result<Json> { return Json(nullptr); };
  EXPECT_THROW(d.add({"with_args", {{"city", ArgType::String}}, {}, body, true}), std::logic_error);
  EXPECT_THROW(d.add({"sync", {}, [](Context&, const Args&) -> Result<Json> { return Json(nullptr); }, {}, true}),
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
    Dispatcher d = echo_dispatcher(&runs);
    FakeApp app;
    auto answer = call(d, app, c.name, Json::parse(c.args));
    if (c.expect) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(*answer, Json::parse(c.expect));
      EXPECT_EQ(runs, 1);
    } else {
      ASSERT_FALSE(answer.has_value());
      EXPECT_NE(answer.error().find(c.error), std::string::npos) << answer.error();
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
  EXPECT_NE(answer.error().find("echo_xy"), std::string::npos);
  EXPECT_NE(answer.error().find("y"), std::string::npos);
}

TEST(Dispatcher, AsyncBodiesRunOnTheTaskRunner) {
  Dispatcher d;
  d.add({"slow", {{"city", ArgType::String}}, {}, [](const Args& a) -> Result<Json> { return Json(a.str("city")); }});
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
  d.add({"boom", {}, [](Context&, const Args&) -> Result<Json> { return Json::parse("{"); }, {}});
  FakeApp app;
  auto answer = call(d, app, "boom", Json::object());
  EXPECT_FALSE(answer);
}

TEST(Dispatcher, RejectsBadRegistrations) {
  Dispatcher d;
  register_window_commands(d);
  EXPECT_THROW(register_window_commands(d), std::logic_error);
  EXPECT_THROW(d.add({"neither", {}, {}, {}}), std::logic_error);
}

TEST(Reply, SettlesExactlyOnce) {
  std::vector<Result<Json>> answers;
  {
    Reply reply([&](Result<Json> r) { answers.push_back(std::move(r)); });
    Reply moved = std::move(reply);
    std::move(moved)(Json(7));
    std::move(moved)(Json(8));  // already settled: nothing more reaches the page
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), Json(7));
}

TEST(Reply, DroppedUnansweredSettlesWithAnError) {
  std::vector<Result<Json>> answers;
  {
    Reply reply([&](Result<Json> r) { answers.push_back(std::move(r)); });
    Reply moved = std::move(reply);  // the moved-from reply owes nothing
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error(), Reply::kDropped);
}

// A task runner that loses its work, as one being torn down would.
class LosingTasks : public Tasks {
public:
  void run(std::function<Result<Json>()>, Reply) override {}
};

TEST(Dispatcher, AsyncRequestLostByTheRunnerStillAnswers) {
  Dispatcher d;
  d.add({"slow", {}, {}, [](const Args&) -> Result<Json> { return Json(1); }});
  struct App : FakeApp {
    Tasks& tasks() override { return losing; }
    LosingTasks losing;
  } app;
  std::optional<Result<Json>> answer;
  d.dispatch("slow", Json::object(), Context{app, nullptr}, [&](Result<Json> r) { answer = std::move(r); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error(), Reply::kDropped);
}

TEST(Dispatcher, DeferredBodiesAnswerWhenTheyChoose) {
  Dispatcher d;
  std::optional<Reply> held;
  d.add({.name = "later", .args = {{"n", ArgType::Number}}, .sync = nullptr, .async = nullptr,
         .deferred = [&](Context&, const Args& a, Reply reply) {
           if (a.num("n") < 0) throw std::runtime_error("négatif");
           held.emplace(std::move(reply));
         }});
  FakeApp app;
  std::vector<Result<Json>> answers;
  auto send = [&](const Json& args) {
    d.dispatch("later", args, Context{app, nullptr}, [&](Result<Json> r) { answers.push_back(std::move(r)); });
  };
  send(Json{{"n", 1}});
  EXPECT_TRUE(answers.empty()) << "no answer before the body gives one";
  std::move (*held)(Json(2));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), Json(2));
  // Rejected arguments never reach the body; a body that throws still answers.
  send(Json::object());
  send(Json{{"n", -1}});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_FALSE(answers[1]);
  EXPECT_FALSE(answers[2]);
  EXPECT_EQ(app.tasks_.runs, 0);
  EXPECT_THROW(d.add({.name = "both", .args = {}, .sync = [](Context&, const Args&) -> Result<Json> { return Json(1); },
                      .async = nullptr, .deferred = [](Context&, const Args&, Reply) {}}),
               std::logic_error);
}
