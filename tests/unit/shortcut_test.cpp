/*
 * Sends the shortcut commands through a Dispatcher with a fake app, window and desktop shortcut,
 * and compares the answer to the page, the stored file and what the shell was asked. A combination
 * is checked first, then bound by the shell, then written to shortcut.txt, so a refusal at one
 * step leaves the later ones untouched. The fake shell can refuse, or hold its answer until the
 * test releases it. Other tests read the file back, with the default as fallback, and follow the
 * notice sent to the bar page.
 */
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
    // Only the path is set. The folder does not exist yet, so the first set_shortcut that succeeds
    // has to create it before writing.
    app.config = (config.path() / "org.pellix.Toolbar").string();
    bar = &app.add_window("main");
  }
  // The answer, or nothing while the request waits for the desktop.
  std::shared_ptr<std::optional<Answer>> send(const std::string& name, const Json& args = Json::object()) {
    // Shared with the callback, so an answer that comes late still has a place to go. The outer
    // optional says whether an answer came, the Answer inside whether it was a success.
    auto answer = std::make_shared<std::optional<Answer>>();
    d.dispatch(name, args, Context{app, bar}, [answer](Answer r) { *answer = std::move(r); });
    return answer;
  }
  // For requests answered before dispatch returns: value() throws if the request is still waiting.
  // Tests that hold the answer use send().
  Answer call(const std::string& name, const Json& args = Json::object()) { return send(name, args)->value(); }
  // A refusal as the page gets it: {code, message}; an empty object for an answer.
  static Json refusal(const Answer& answer) {
    if (answer) return Json::object();
    return failure_json(answer.error());
  }
  // A missing file also reads as an empty string, so a test that needs to know that nothing was
  // written must ask the file system.
  std::string stored_file() const { return config.read("org.pellix.Toolbar/shortcut.txt"); }

  Dispatcher d;
  FakeApp app;
  FakeGlobalShortcut shortcut;
  // Points at the window that app keeps; the last test reads its log before clearing app.windows.
  FakeWindow* bar;
  TempDir config;
};

} // namespace

TEST_F(ShortcutCommands, GetAnswersTheStateAsTheShellReportsIt) {
  shortcut.current = {"<Control>F5", "portal", "bound", "Ctrl+F5 (choisi par le bureau)", "le bureau a pris le raccourci",
                      std::nullopt};
  // The absent error code reaches the page as an empty string, so the field is there in both
  // cases.
  EXPECT_EQ(call("get_shortcut").value(), (Json{{"accelerator", "<Control>F5"},
                                                {"route", "portal"},
                                                {"status", "bound"},
                                                {"trigger", "Ctrl+F5 (choisi par le bureau)"},
                                                {"message", "le bureau a pris le raccourci"},
                                                {"code", ""}}));
  shortcut.current = {"<Lock>a", "x11", "invalid", "", "raccourci invalide: <Lock>a (modificateur Lock inutilisable)",
                      ErrorCode::ShortcutModifier};
  EXPECT_EQ(call("get_shortcut").value()["code"], "modifier");
}

TEST_F(ShortcutCommands, SetBindsStoresAndAnswersTheNewState) {
  auto answer = call("set_shortcut", Json{{"accelerator", "<Control><Shift>k"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["accelerator"], "<Control><Shift>k");
  EXPECT_EQ((*answer)["status"], "bound");
  EXPECT_EQ(stored_file(), "<Control><Shift>k\n");
  // The file ends with a newline, which reading the combination back removes.
  EXPECT_EQ(stored_shortcut(app), "<Control><Shift>k");
}

TEST_F(ShortcutCommands, ARefusedCombinationKeepsTheOldOneBoundAndStored) {
  ASSERT_TRUE(call("set_shortcut", Json{{"accelerator", "<Alt>F2"}}));
  // <Control>q passes the check, so this refusal comes from the shell, after the point where the
  // table of combinations below stops.
  shortcut.refusal = ShortcutRefusal{ErrorCode::ShortcutTaken, "raccourci déjà pris par un autre programme: <Control>q"};
  auto answer = call("set_shortcut", Json{{"accelerator", "<Control>q"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(refusal(answer),
            (Json{{"code", "taken"}, {"message", "raccourci déjà pris par un autre programme: <Control>q"}}));
  EXPECT_EQ(shortcut.state().accelerator, "<Alt>F2");
  EXPECT_EQ(stored_file(), "<Alt>F2\n");
}

TEST_F(ShortcutCommands, TheAnswerWaitsForTheDesktop) {
  shortcut.hold = true;
  auto answer = send("set_shortcut", Json{{"accelerator", "<Super>space"}});
  EXPECT_FALSE(answer->has_value());
  // Writing at the time of the request would store a combination the desktop may still refuse.
  EXPECT_FALSE(std::filesystem::exists(config.path() / "org.pellix.Toolbar/shortcut.txt"));
  shortcut.answer();
  ASSERT_TRUE(answer->has_value());
  ASSERT_TRUE(answer->value()) << answer->value().error();
  EXPECT_EQ(stored_file(), "<Super>space\n");
}

// The one check of a combination: what set_shortcut refuses before the
// shell sees it, with the reason the page translates.
TEST_F(ShortcutCommands, EachCombinationIsAcceptedOrRefusedWithItsReason) {
  struct Case {
    std::string accelerator;
    const char* code; // nullptr: accepted
  };
  // The groups differ by small steps. Shift alone is not enough of a modifier, yet
  // <Control><Shift>k is accepted; <Alt>F2 is accepted, but <Control><Alt>F2 is reserved. Reserved
  // combinations are recognised whatever the spelling, order or case: <Ctrl>V and <Primary>v count
  // as <Control>v. Eight <Control> and a k, 73 bytes, are invalid although each part is a valid
  // one.
  const Case cases[] = {
      {"<Control><Alt>k", nullptr},
      {"<Control><Shift>k", nullptr},
      {"<Super>space", nullptr},
      {"<Alt>F2", nullptr},
      {"<control><alt>Return", nullptr},
      {"<Mod4>k", nullptr},
      {"<Primary><Alt>Page_Up", nullptr},
      {"<Control><Alt>1", nullptr},
      {"<Control>Up", nullptr},
      // Not a combination at all.
      {"", "invalid"},
      {"<>a", "invalid"},
      {"<Control a", "invalid"},
      {"<Control>a b", "invalid"},
      {"<Control>a\n<Alt>b", "invalid"},
      {"<Control>\xc3\xa9", "invalid"},
      {"<Contr\xc3\xb4le>a", "invalid"},
      {"<Control><Control><Control><Control><Control><Control><Control><Control>k", "invalid"},
      // Lock states and modifiers most keyboards lack.
      {"<Mod2>a", "modifier"},
      {"<Control><Mod2>k", "modifier"},
      {"<Lock>a", "modifier"},
      {"<Bogus>a", "modifier"},
      {"<Meta>k", "modifier"},
      {"<Release><Control>k", "modifier"},
      // A key that would be taken from every program.
      {"a", "need_modifier"},
      {"space", "need_modifier"},
      {"F5", "need_modifier"},
      {"<Shift>a", "need_modifier"},
      {"<Shift>F5", "need_modifier"},
      // Modifiers with no key.
      {"<Control>", "need_key"},
      {"<Control><Alt>", "need_key"},
      // What editing and the desktop already mean.
      {"<Control>c", "reserved"},
      {"<Control>v", "reserved"},
      {"<Control>x", "reserved"},
      {"<Control>z", "reserved"},
      {"<Control>a", "reserved"},
      {"<Ctrl>V", "reserved"},
      {"<Primary>v", "reserved"},
      {"<Control><Shift>v", "reserved"},
      {"<Alt>Tab", "reserved"},
      {"<Alt>F4", "reserved"},
      {"<Control><Alt>Delete", "reserved"},
      {"<Alt><Control>Delete", "reserved"},
      {"<Control><Alt>F2", "reserved"},
      // No key of this keyboard gives it: refused as such, not as taken.
      {"<Control>F35", "unknown_key"},
      {"<Super>F13", "unknown_key"},
      {"<Control><Alt>Bogus", "unknown_key"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that a combination accepted earlier cannot hide or fake a call to
    // the shell.
    shortcut.asked.clear();
    auto answer = call("set_shortcut", Json{{"accelerator", c.accelerator}});
    if (!c.code) {
      EXPECT_TRUE(answer) << c.accelerator << ": " << answer.error();
      // The shell gets the text exactly as sent: <control><alt>Return is not rewritten to
      // capitals.
      EXPECT_EQ(shortcut.asked, std::vector<std::string>{c.accelerator});
      continue;
    }
    auto why = refusal(answer);
    // The default value makes a combination accepted by mistake fail here with "" instead of
    // throwing on a missing key.
    EXPECT_EQ(why.value("code", ""), c.code) << c.accelerator << ": " << why.dump();
    EXPECT_FALSE(why.value("message", "").empty()) << c.accelerator;
    EXPECT_TRUE(shortcut.asked.empty()) << c.accelerator << " reached the shell";
    // The check called directly must give the same code as the command, so both always agree on
    // the reason.
    EXPECT_EQ(code_name(check_accelerator(c.accelerator, shortcut).error().code), c.code) << c.accelerator;
  }
  // The message, for logs, names the combination it refuses.
  EXPECT_NE(refusal(call("set_shortcut", Json{{"accelerator", "<Control>v"}}))["message"].get<std::string>().find(
                "<Control>v"),
            std::string::npos);
  // A number in place of the text is answered with a failure, not an exception.
  EXPECT_FALSE(call("set_shortcut", Json{{"accelerator", 3}}));
}

TEST_F(ShortcutCommands, AFailedWriteIsReportedThoughTheBindingWorks) {
  config.write("blocker", "a file where the folder should be");
  // A plain file stands where a parent folder is needed, so the folder cannot be created, whatever
  // rights the test runs with.
  app.config = (config.path() / "blocker/org.pellix.Toolbar").string();
  auto answer = call("set_shortcut", Json{{"accelerator", "<Alt>F3"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(refusal(answer)["code"], "not_stored");
  // The message, for logs, carries the system's reason the file could not be written.
  EXPECT_NE(refusal(answer)["message"].get<std::string>().find("Not a directory"), std::string::npos) << answer.error();
  // The failure concerns only the file: the new combination stays bound for this session and is
  // the one reported.
  EXPECT_EQ(shortcut.state().accelerator, "<Alt>F3");
}

TEST_F(ShortcutCommands, StoredCombinationFallsBackToTheDefault) {
  struct Case {
    const char* content;
    const char* expected;
  };
  // Surrounding blanks are trimmed. What remains must pass as one combination: a key without
  // modifier, a byte that is not UTF-8 or a second line gives the default, never a partial
  // reading.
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
  // 9 + 300 = 309 bytes.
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
  // With no window left to notify, announcing must simply do nothing.
  app.windows.clear();
  announce_shortcut(app, shortcut);
}
