#include <gtest/gtest.h>

#include <filesystem>

#include "commands/commands.h"
#include "fakes.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

struct ShortcutCommands : ::testing::Test {
  ShortcutCommands() {
    register_shortcut_commands(d, shortcut);
    app.config = (config.path() / "org.pellix.Toolbar").string();
    bar = &app.add_window("main");
  }
  // The answer, or nothing while the request waits for the desktop.
  std::shared_ptr<std::optional<Result<Json>>> send(const std::string& name, const Json& args = Json::object()) {
    auto answer = std::make_shared<std::optional<Result<Json>>>();
    d.dispatch(name, args, Context{app, bar}, [answer](Result<Json> r) { *answer = std::move(r); });
    return answer;
  }
  Result<Json> call(const std::string& name, const Json& args = Json::object()) { return send(name, args)->value(); }
  std::string stored_file() const { return config.read("org.pellix.Toolbar/shortcut.txt"); }

  Dispatcher d;
  FakeApp app;
  FakeGlobalShortcut shortcut;
  FakeWindow* bar;
  TempDir config;
};

} // namespace

TEST_F(ShortcutCommands, GetAnswersTheStateAsTheShellReportsIt) {
  shortcut.current = {"<Control>F5", "portal", "bound", "Ctrl+F5 (choisi par le bureau)", "le bureau a pris le raccourci"};
  EXPECT_EQ(call("get_shortcut").value(), (Json{{"accelerator", "<Control>F5"},
                                                {"route", "portal"},
                                                {"status", "bound"},
                                                {"trigger", "Ctrl+F5 (choisi par le bureau)"},
                                                {"message", "le bureau a pris le raccourci"}}));
}

TEST_F(ShortcutCommands, SetBindsStoresAndAnswersTheNewState) {
  auto answer = call("set_shortcut", Json{{"accelerator", "<Control><Shift>k"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["accelerator"], "<Control><Shift>k");
  EXPECT_EQ((*answer)["status"], "bound");
  EXPECT_EQ(stored_file(), "<Control><Shift>k\n");
  EXPECT_EQ(stored_shortcut(app), "<Control><Shift>k");
}

TEST_F(ShortcutCommands, ARefusedCombinationKeepsTheOldOneBoundAndStored) {
  ASSERT_TRUE(call("set_shortcut", Json{{"accelerator", "<Alt>F2"}}));
  shortcut.refusal = "raccourci déjà pris par un autre programme: <Control>q";
  auto answer = call("set_shortcut", Json{{"accelerator", "<Control>q"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "raccourci déjà pris par un autre programme: <Control>q");
  EXPECT_EQ(shortcut.state().accelerator, "<Alt>F2");
  EXPECT_EQ(stored_file(), "<Alt>F2\n");
}

TEST_F(ShortcutCommands, TheAnswerWaitsForTheDesktop) {
  shortcut.hold = true;
  auto answer = send("set_shortcut", Json{{"accelerator", "<Super>space"}});
  EXPECT_FALSE(answer->has_value());
  EXPECT_FALSE(std::filesystem::exists(config.path() / "org.pellix.Toolbar/shortcut.txt"));
  shortcut.answer();
  ASSERT_TRUE(answer->has_value());
  ASSERT_TRUE(answer->value()) << answer->value().error();
  EXPECT_EQ(stored_file(), "<Super>space\n");
}

TEST_F(ShortcutCommands, ImplausibleCombinationsAreRefusedBeforeTheShellSeesThem) {
  for (const char* bad : {"", "space", "<Control>", "<Control><Alt>", "<>a", "<Control a", "<Control>a b",
                          "<Control>a\n<Alt>b", "<Control>é",
                          "<Control><Control><Control><Control><Control><Control><Control><Control>a"}) {
    auto answer = call("set_shortcut", Json{{"accelerator", bad}});
    ASSERT_FALSE(answer) << bad;
    EXPECT_TRUE(answer.error().starts_with("raccourci invalide")) << answer.error();
  }
  EXPECT_TRUE(shortcut.asked.empty());
  EXPECT_FALSE(call("set_shortcut", Json{{"accelerator", 3}}));
}

TEST_F(ShortcutCommands, AFailedWriteIsReportedThoughTheBindingWorks) {
  config.write("blocker", "a file where the folder should be");
  app.config = (config.path() / "blocker/org.pellix.Toolbar").string();
  auto answer = call("set_shortcut", Json{{"accelerator", "<Alt>F3"}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("raccourci actif mais non enregistré")) << answer.error();
  EXPECT_EQ(shortcut.state().accelerator, "<Alt>F3");
}

TEST_F(ShortcutCommands, StoredCombinationFallsBackToTheDefault) {
  struct Case {
    const char* content;
    const char* expected;
  };
  const Case cases[] = {
      {"<Control><Alt>k\n", "<Control><Alt>k"},
      {"  <Super>Return \n", "<Super>Return"},
      {"", kDefaultShortcut},
      {"k\n", kDefaultShortcut},
      {"<Control>\xff\n", kDefaultShortcut},
      {"<Control>a\n<Alt>b\n", kDefaultShortcut},
  };
  EXPECT_EQ(stored_shortcut(app), kDefaultShortcut) << "no file";
  for (const auto& c : cases) {
    config.write("org.pellix.Toolbar/shortcut.txt", c.content);
    EXPECT_EQ(stored_shortcut(app), c.expected) << c.content;
  }
  config.write("org.pellix.Toolbar/shortcut.txt", "<Control>" + std::string(300, 'a'));
  EXPECT_EQ(stored_shortcut(app), kDefaultShortcut) << "a file over the cap";
  app.config.reset();
  EXPECT_EQ(stored_shortcut(app), kDefaultShortcut) << "no configuration folder";
}

TEST_F(ShortcutCommands, TheBarPageHearsOfChanges) {
  shortcut.current.status = "timeout";
  announce_shortcut(app, shortcut);
  ASSERT_EQ(bar->log.size(), 1u);
  EXPECT_TRUE(bar->log[0].starts_with("notify pellix:shortcut-state {")) << bar->log[0];
  EXPECT_NE(bar->log[0].find("\"status\":\"timeout\""), std::string::npos) << bar->log[0];
  app.windows.clear();
  announce_shortcut(app, shortcut);
}
