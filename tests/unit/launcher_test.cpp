/*
 * Sends launcher, link and product commands through a Dispatcher, as the page does, with a FakeApp
 * that notes what would have been started, opened or drawn. The LauncherCommands fixture registers
 * the commands on a real LaunchHistory, and its call helper turns the asynchronous answer into a
 * return value. Most tests compare that answer with the fake's lists, so a refusal must give the
 * right error and also leave those lists empty. The first three tests skip the dispatcher and
 * check command lines, name checking and the allow list directly. Installed programs come from a
 * fixture folder, not from the machine.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <glib.h>

#include "commands/commands.h"
#include "commands/launcher_commands.h"
#include "desktop_fixture.h"
#include "fakes.h"
#include "services/app_index.h"
#include "services/app_roles.h"
#include "services/launch_history.h"
#include "shell/entry_command.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

// The order of the members matters: launches takes its path from home, so home has to be built
// before it and destroyed after it.
struct LauncherCommands : ::testing::Test {
  LauncherCommands() {
    register_launcher_commands(d, nullptr, launches);
    register_url_commands(d);
    register_info_commands(d, AutostartFiles(home.str() + "/config", {home.str() + "/xdg"}, "/opt/pellix/bin/pellix-toolbar"));
  }
  // Runs one command without a window and drives the main loop until its answer arrives. The
  // iterations do not block, so the ten-second deadline is checked even when no event comes. If
  // there is still no answer, value throws and the test fails instead of hanging.
  Answer call(const std::string& name, const Json& args = Json::object()) {
    std::optional<Answer> answer;
    d.dispatch(name, args, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
    // The first answer waits for the installed entries to be read.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!answer && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    return answer.value();
  }
  // A command that wrongly succeeds gives a text that matches no error, so the comparison fails
  // with a readable message.
  std::string error_of(const std::string& name, const Json& args) {
    auto answer = call(name, args);
    return answer ? "(success)" : answer.error().message;
  }
  // The refusal's code as the page reads it.
  std::string code_of(const std::string& name, const Json& args) {
    auto answer = call(name, args);
    return answer ? "(success)" : std::string(code_name(answer.error().code));
  }
  // What was counted, "id×count" in ID order.
  std::vector<std::string> counted() {
    std::vector<std::string> out;
    // Two launches of a.desktop read as a.desktopx2.
    for (const auto& r : launches->records()) out.push_back(r.id + "x" + std::to_string(r.count));
    std::sort(out.begin(), out.end());
    return out;
  }
  TempDir home;
  std::shared_ptr<LaunchHistory> launches = std::make_shared<LaunchHistory>(home.str() + "/state/launches.json");
  Dispatcher d;
  FakeApp app;
};


// What a launch by hand (GIO's lists not sound files) runs: the command
// line with its field codes replaced, a local file handed as a path.
TEST(LaunchByHand, FieldCodesAreReplacedAsDesktopEntriesDefineThem) {
  const DesktopFile file{"org.example.Tool.desktop", "/usr/share/applications/org.example.Tool.desktop"};
  // A local file with an escaped space and a web address: the first must become a decoded path,
  // the second must pass through untouched.
  const std::vector<std::string> two = {"file:///home/u/My%20Notes.txt", "https://example.org/a?b=c"};
  using Words = std::optional<std::vector<std::string>>;
  struct Case {
    std::string exec;
    std::vector<std::string> uris;
    Words words;
  };
  // The plural codes take both addresses, the single ones only the first, and a code with nothing
  // to give leaves no empty word behind. A replaced value is not split again, so the name with a
  // space stays inside one --name= word. An unclosed quote gives no command at all.
  const Case cases[] = {
      {"tool %U", two, Words{{"tool", "/home/u/My Notes.txt", "https://example.org/a?b=c"}}},
      {"tool %F", two, Words{{"tool", "/home/u/My Notes.txt", "https://example.org/a?b=c"}}},
      {"tool %u", two, Words{{"tool", "/home/u/My Notes.txt"}}},
      {"tool %f --x", {}, Words{{"tool", "--x"}}},
      {"tool --name=%c %k", {}, Words{{"tool", "--name=Outil Tool", file.path}}},
      {"tool 100%% %i %d %D %n %N %v %m", {}, Words{{"tool", "100%"}}},
      {"'/opt/My Tool/run' \"a b\"", {}, Words{{"/opt/My Tool/run", "a b"}}},
      {"tool 'unterminated", {}, std::nullopt},
      {"", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    KeyFilePtr keys(g_key_file_new());
    g_key_file_set_string(keys.get(), "Desktop Entry", "Name", "Outil Tool");
    // A case with an empty exec leaves the key out altogether.
    if (!c.exec.empty()) g_key_file_set_string(keys.get(), "Desktop Entry", "Exec", c.exec.c_str());
    EXPECT_EQ(shell::command_of(keys.get(), "Desktop Entry", file, c.uris), c.words) << c.exec;
  }
}

TEST(AppNameCheck, AcceptsOnlyShortPlainNames) {
  struct Case {
    std::string name;
    std::optional<std::string> trimmed;
  };
  // Spaces at the ends are trimmed, Unicode ones included, and what remains must be plain ASCII of
  // at most 64 characters. The same no-break space that is trimmed in front of a name makes it
  // invalid in the middle.
  const Case cases[] = {
      {"calc.exe", "calc.exe"},
      {" calc.exe ", "calc.exe"},
      {"\u00A0\u3000Calc.EXE\u2029", "Calc.EXE"},
      {"notepad++.exe", "notepad++.exe"},
      {"my app_2-x.y", "my app_2-x.y"},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\u2003", std::nullopt},
      {"cmd.exe;ls", std::nullopt},
      {"a/b", std::nullopt},
      {"café.exe", std::nullopt},
      {"calc\u00A0.exe", std::nullopt}, // inner non-ASCII space is not a plain space
      {"calc\t.exe", std::nullopt},
      {"$(reboot)", std::nullopt},
      {std::string("calc\0.exe", 9), std::nullopt},
      {std::string("\xff\xfe", 2), std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = checked_app_name(c.name);
    // The result is turned into an optional string so that a refusal and a trimmed name can be
    // compared in one go.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.trimmed) << "'" << c.name << "'";
  }
}

TEST(AppAllowList, HoldsExactlyTheThirtyEightNamesInLowerCaseEachWithOneRole) {
  auto names = role_names();
  EXPECT_EQ(names.size(), 38u);
  // The set drops duplicates, so a name listed under two roles makes it smaller than the list.
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size()) << "a name in two roles";
  for (auto name : names) {
    EXPECT_EQ(lower_ascii(name), name);
    EXPECT_TRUE(checked_app_name(name)) << name;
    EXPECT_TRUE(is_allowed_app(name)) << name;
  }
  for (const char* base : {"explorer.exe", "cmd.exe", "powershell.exe", "calc.exe", "notepad.exe", "taskmgr.exe"})
    EXPECT_TRUE(is_allowed_app(base)) << base;
  EXPECT_TRUE(is_allowed_app("CALC.EXE"));
  EXPECT_TRUE(is_allowed_app("Code.Cmd"));
  // Apart from letter case the match is exact. The trailing space is refused here because trimming
  // is done by checked_app_name, before the list is asked.
  for (const char* refused : {"calc", "gedit", "code.bat", "calc.exe ", "calc.ex", "xcalc.exe", "notepad+.exe", ""})
    EXPECT_FALSE(is_allowed_app(refused)) << refused;
}

TEST_F(LauncherCommands, OpenAppLaunchesTheEntryTheNameResolvesTo) {
  // Within this test the name hides the fixture's temporary folder; it is the address handed to
  // the file manager.
  const std::string home = "file://" + fixture_home();
  // The names reach their entries in different ways: Windows program names go through a role, the
  // others match an installed entry. Only explorer.exe adds an argument, the home folder. My Tool
  // stays last because the path check after the loop looks at the latest launch.
  const std::pair<std::string, std::string> cases[] = {
      {"calc.exe", "org.example.Abacus.desktop"},
      {"  calc.exe\n", "org.example.Abacus.desktop"},
      {"CALC.EXE", "org.example.Abacus.desktop"},
      {"notepad++.exe", "org.example.Notes.desktop"},
      {"explorer.exe", "org.example.Files.desktop " + home},
      {"abacus", "org.example.Abacus.desktop"},
      {" My Tool ", "org.example.Mine.desktop"},
  };
  for (const auto& [name, launched] : cases) {
    // Emptied for each name, so the comparison below also proves that exactly one program was
    // started.
    app.applications_.launched.clear();
    EXPECT_EQ(call("open_app", {{"appName", name}}).value(), Json(nullptr)) << name;
    EXPECT_EQ(app.applications_.launched, std::vector<std::string>{launched}) << name;
  }
  // The shell starts the file the reading found: the user's own copy wins.
  EXPECT_EQ(app.applications_.paths.back(),
            (kDesktopFixture / "user/applications/org.example.Mine.desktop").string());
}

TEST_F(LauncherCommands, OpenAppRefusesWithoutStartingAnything) {
  struct Case {
    Json args;
    std::string error; // the code
  };
  // The two codes separate two stages. A name made of allowed characters is looked up as a whole,
  // so abacus -e sh is simply not found and is never split into a program and its arguments. A
  // name with a slash, a percent sign, a semicolon or a pipe, or one that is too long, is turned
  // down before the lookup.
  const Case cases[] = {
      {{{"appName", "calc"}}, "app_not_found"},
      {{{"appName", "gedit"}}, "app_not_found"},
      {{{"appName", "code.bat"}}, "app_not_found"},
      {{{"appName", "taskmgr.exe"}}, "app_not_found"},  // a role with nothing installed
      {{{"appName", "abacus -e sh"}}, "app_not_found"},
      {{{"appName", "Secret Tool"}}, "app_not_found"},
      {{{"appName", "missing-exec"}}, "app_not_found"},
      {{{"appName", "/usr/bin/xterm"}}, "bad_app_name"},
      {{{"appName", "../x"}}, "bad_app_name"},
      {{{"appName", "abacus %u"}}, "bad_app_name"},
      {{{"appName", "cmd.exe;ls"}}, "bad_app_name"},
      {{{"appName", "abacus|sh"}}, "bad_app_name"},
      {{{"appName", "a/b"}}, "bad_app_name"},
      {{{"appName", "café.exe"}}, "bad_app_name"},
      {{{"appName", ""}}, "bad_app_name"},
      {{{"appName", "   "}}, "bad_app_name"},
      {{{"appName", std::string(65, 'a')}}, "bad_app_name"},
      {{{"appName", std::string(100000, 'x') + ".exe"}}, "bad_app_name"},
  };
  // The printed arguments are cut at 80 bytes, as one case carries a name of 100000 letters.
  for (const auto& c : cases) EXPECT_EQ(code_of("open_app", c.args), c.error) << c.args.dump().substr(0, 80);
  // Wrong shapes never reach the body.
  for (const Json& args : {Json::object(), Json{{"app_name", "calc.exe"}}, Json{{"appName", 1e308}},
                           Json{{"appName", Json::array({"calc.exe"})}}, Json{{"appName", nullptr}}, Json("calc.exe")}) {
    std::string error = error_of("open_app", args);
    // A missing, misspelt or wrongly typed argument gives an error that names both the command and
    // the argument, so the page's mistake can be found from the message.
    EXPECT_NE(error.find("open_app"), std::string::npos) << error;
    EXPECT_NE(error.find("appName"), std::string::npos) << error;
  }
  // Checked once at the end, as nothing above clears the list.
  EXPECT_TRUE(app.applications_.launched.empty());
}

TEST_F(LauncherCommands, OpenAppPassesTheStartErrorOn) {
  // The fake answers starts with this error, and the text has to reach the caller unchanged.
  app.applications_.error = "Failed to execute child process";
  EXPECT_EQ(error_of("open_app", {{"appName", "calc.exe"}}), "Failed to execute child process");
}

TEST_F(LauncherCommands, AppIconAnswersThePngOfTheResolvedEntryAtTheCallersScale) {
  // Just the eight signature bytes of a PNG. The command passes the bytes on without decoding
  // them, and the base64 text expected below is exactly these eight.
  app.applications_.icons["org.example.Abacus.desktop"] = "\x89PNG\r\n\x1a\n";
  auto& bar = app.add_window("main");
  // A fractional scale reaches the icon request as a whole number: 1.5 is asked for as 2.
  bar.monitor->scale = 1.5;
  std::optional<Answer> answer;
  // Dispatched directly because call passes no window, and the window is where the scale comes
  // from. The second request, made through call, falls back to a scale of 1.
  d.dispatch("app_icon", {{"appName", "calc.exe"}}, Context{app, &bar}, [&](Answer r) { answer = std::move(r); });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(answer->value(), Json("data:image/png;base64,iVBORw0KGgo="));
  EXPECT_EQ(call("app_icon", {{"appName", "abacus"}}).value(), Json("data:image/png;base64,iVBORw0KGgo="));
  EXPECT_EQ(app.applications_.icon_requests,
            (std::vector<std::string>{"org.example.Abacus.desktop 32 2", "org.example.Abacus.desktop 32 1"}));

  // An installed program without an icon and a program that is not installed give the same
  // message, so the page needs a single fallback.
  EXPECT_EQ(error_of("app_icon", {{"appName", "notepad.exe"}}), "icône introuvable");  // installed, no icon
  EXPECT_EQ(error_of("app_icon", {{"appName", "gedit"}}), "icône introuvable");        // not installed
  EXPECT_EQ(error_of("app_icon", {{"appName", "taskmgr.exe"}}), "icône introuvable");
  EXPECT_EQ(error_of("app_icon", {{"appName", ""}}), "application invalide");
  EXPECT_EQ(error_of("app_icon", {{"appName", "a/b"}}), "application invalide");
  EXPECT_NE(error_of("app_icon", Json::object()).find("appName"), std::string::npos);
  // The two successful requests plus the one for notepad.exe, which resolved to an entry without
  // an icon.
  EXPECT_EQ(app.applications_.icon_requests.size(), 3u) << "names that resolve to nothing ask for no icon";
  EXPECT_TRUE(app.applications_.launched.empty());
}

TEST_F(LauncherCommands, FindAppTellsWhetherAButtonCanStartAnything) {
  // The dumps are compared as text, which fixes the order of the fields as well as their values.
  EXPECT_EQ(call("find_app", {{"appName", "calc.exe"}}).value().dump(),
            R"({"id":"org.example.Abacus.desktop","name":"Abacus"})");
  EXPECT_EQ(call("find_app", {{"appName", "my tool"}}).value().dump(),
            R"({"id":"org.example.Mine.desktop","name":"My Tool"})");
  EXPECT_EQ(error_of("find_app", {{"appName", "taskmgr.exe"}}), "programme introuvable");
  EXPECT_EQ(error_of("find_app", {{"appName", "Secret Tool"}}), "programme introuvable");
  EXPECT_EQ(error_of("find_app", {{"appName", "x;y"}}), "application invalide");
  // Asking about a program must not start it.
  EXPECT_TRUE(app.applications_.launched.empty());
}

// The search list names rows by their entry's ID; a click sends it back.
// IDs of web applications are long, and file names may hold any character.
TEST_F(LauncherCommands, EveryListedIdStartsItsEntryAndAsksForItsIcon) {
  // This ID and the next are both longer than the 64 characters a typed name may have, so they get
  // through only if IDs have a rule of their own.
  const std::string kWebApp = "org.gnome.Epiphany.WebApp_0123456789abcdef0123456789abcdef01234567.desktop";
  const std::string kChromeApp = "com.google.Chrome.flextop.chrome-abcdefghijklmnopabcdefghijklmnop-Default.desktop";
  ASSERT_EQ(kChromeApp.size(), 81u);
  AppIndex index(std::make_shared<DesktopEntries>());
  // The fixture leaves the search command out, so it is added here on an index of its own.
  register_app_search_commands(d, index);
  std::vector<std::string> listed;
  for (const char* query : {"pellix web", "pellix chat", "tom's", "abacus", "sketch"}) {
    Json answer = call("search_apps", {{"query", query}}).value();
    // The IDs are taken from the rows as the page would receive them, not from the index.
    for (const auto& row : answer["apps"]) listed.push_back(row["id"]);
  }
  for (const auto& id : {kWebApp, kChromeApp, std::string("Tom's Game.desktop")})
    EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << id << " is listed";
  // And every shown entry, not only those: whatever a search may list.
  ShownEntries shown = DesktopEntries().shown();
  // Entries already found by a search are added again; checking them twice does no harm.
  for (const auto& e : *shown) listed.push_back(e.id);
  for (const auto& id : listed) {
    // Both lists start empty for each ID, so the comparisons below see only the requests made for
    // this one.
    app.applications_.launched.clear();
    app.applications_.icon_requests.clear();
    // The icon is the three letters png, whose base64 form is cG5n.
    app.applications_.icons[id] = "png";
    EXPECT_EQ(call("open_app", {{"appName", id}}).value(), Json(nullptr)) << id;
    EXPECT_EQ(app.applications_.launched, std::vector<std::string>{id});
    EXPECT_EQ(call("app_icon", {{"appName", id}}).value(), Json("data:image/png;base64,cG5n")) << id;
    EXPECT_EQ(app.applications_.icon_requests, std::vector<std::string>{id + " 32 1"});
    // The ID must come back unchanged, with no other entry answering to it.
    EXPECT_EQ(call("find_app", {{"appName", id}}).value()["id"], id);
  }
}

TEST_F(LauncherCommands, IdsAreLookedUpNeverUsedAsPaths) {
  const std::string abacus = "org.example.Abacus.desktop";
  struct Case {
    std::string name;
    std::string error;
  };
  // An ID may hold an apostrophe or a backslash, but not a slash, two dots in a row, a control
  // character or broken UTF-8. A well-formed ID with no entry is a different error, not found, and
  // that includes one whose letters differ only in case.
  const Case cases[] = {
      {"/usr/share/applications/" + abacus, "application invalide"},
      {"../applications/" + abacus, "application invalide"},
      {"applications/" + abacus, "application invalide"},
      {"org.example..Abacus's.desktop", "application invalide"},
      {"Tom's\\x01Game.desktop", "programme introuvable"},  // spelt, not a control character
      {"Tom's\x01Game.desktop", "application invalide"},
      {"Tom's\u0085Game.desktop", "application invalide"},
      {std::string("Tom's\0Game.desktop", 18), "application invalide"},
      {"caf\xe9's.desktop", "application invalide"},
      {std::string(300, 'a') + "'.desktop", "application invalide"},
      {"'.desktop", "programme introuvable"},
      {".desktop", "programme introuvable"},
      {"Ghost's Game.desktop", "programme introuvable"},
      {"tom's game.desktop", "programme introuvable"},  // IDs keep their case
      {"org.example.Abacus.desktop %U", "application invalide"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of("open_app", {{"appName", c.name}}), c.error) << c.name.substr(0, 60);
    // The two commands word a missing entry differently, so that one message is translated before
    // comparing; the message for an invalid name is the same in both.
    EXPECT_EQ(error_of("app_icon", {{"appName", c.name}}),
              c.error == kAppNotFound ? std::string(kIconNotFound) : c.error) << c.name.substr(0, 60);
  }
  EXPECT_TRUE(app.applications_.launched.empty());
  // Even the well-formed IDs ask for no icon, because the lookup fails first.
  EXPECT_TRUE(app.applications_.icon_requests.empty());
}

TEST_F(LauncherCommands, LaunchAppStartsExactlyTheRowsEntryOrActionAndCountsIt) {
  using Strings = std::vector<std::string>;
  struct Case {
    std::string id, action, launched;
  };
  // An empty action starts the program itself. A named one appears in the fake's list after a #
  // sign, which shows that the action was passed on and not dropped.
  const Case cases[] = {
      {"org.example.Abacus.desktop", "", "org.example.Abacus.desktop"},
      {"firefox-esr.desktop", "new-private-window", "firefox-esr.desktop #new-private-window"},
      {"firefox-esr.desktop", "new-window", "firefox-esr.desktop #new-window"},
      {"Tom's Game.desktop", "", "Tom's Game.desktop"},
  };
  for (const auto& c : cases) {
    app.applications_.launched.clear();
    EXPECT_EQ(call("launch_app", {{"id", c.id}, {"action", c.action}}).value(), Json(nullptr)) << c.id;
    EXPECT_EQ(app.applications_.launched, Strings{c.launched});
  }
  // Capital letters sort before small ones, so Tom's Game comes first. The two browser actions add
  // up under a single ID.
  EXPECT_EQ(counted(), (Strings{"Tom's Game.desktopx1", "firefox-esr.desktopx2", "org.example.Abacus.desktopx1"}))
      << "an action counts for its program";
  // Program buttons and shortcuts count too.
  ASSERT_TRUE(call("open_app", {{"appName", "calc.exe"}}));
  // calc.exe resolves to the entry already started by its ID, so its count rises to 2 instead of a
  // second record appearing.
  EXPECT_EQ(counted().back(), "org.example.Abacus.desktopx2");
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "state" / "launches.json"));
}

// launch_app is stricter than open_app: it takes an ID and an action as the search list gives them
// and resolves nothing else.
TEST_F(LauncherCommands, LaunchAppRefusesAnythingButAListedIdAndAction) {
  struct Case {
    Json args;
    ErrorCode code;
  };
  // Three kinds of refusal: BadAppName when the text does not have the form of an ID, AppNotFound
  // when the entry or its action is not offered, and BadArgument when the action is malformed,
  // null or left out. An action belongs to its own program, so new-window is refused for Abacus
  // although the browser has it.
  const Case cases[] = {
      // Names the resolver of typed names would take are not IDs.
      {{{"id", "abacus"}, {"action", ""}}, ErrorCode::BadAppName},
      {{{"id", "calc.exe"}, {"action", ""}}, ErrorCode::BadAppName},
      {{{"id", "Firefox ESR"}, {"action", ""}}, ErrorCode::BadAppName},
      {{{"id", "org.example.abacus.desktop"}, {"action", ""}}, ErrorCode::AppNotFound},  // IDs keep their case
      {{{"id", "org.example.Abacus"}, {"action", ""}}, ErrorCode::BadAppName},  // an ID ends in ".desktop"
      {{{"id", "hidden-tool.desktop"}, {"action", ""}}, ErrorCode::AppNotFound},
      {{{"id", "../firefox-esr.desktop"}, {"action", ""}}, ErrorCode::BadAppName},
      {{{"id", "firefox-esr.desktop"}, {"action", "nameless"}}, ErrorCode::AppNotFound},  // not offered
      {{{"id", "firefox-esr.desktop"}, {"action", "new-tab"}}, ErrorCode::AppNotFound},
      {{{"id", "org.example.Abacus.desktop"}, {"action", "new-window"}}, ErrorCode::AppNotFound},
      {{{"id", "firefox-esr.desktop"}, {"action", "new window"}}, ErrorCode::BadArgument},
      {{{"id", "firefox-esr.desktop"}, {"action", "x;rm"}}, ErrorCode::BadArgument},
      {{{"id", "firefox-esr.desktop"}}, ErrorCode::BadArgument},
      {{{"id", "firefox-esr.desktop"}, {"action", nullptr}}, ErrorCode::BadArgument},
      {{{"appName", "firefox-esr.desktop"}}, ErrorCode::BadArgument},
  };
  for (const auto& c : cases) {
    auto answer = call("launch_app", c.args);
    // A wrongly accepted case stops the test here, before error is read from an answer that has
    // none.
    ASSERT_FALSE(answer) << c.args.dump();
    EXPECT_EQ(answer.error().code, c.code) << c.args.dump() << " " << answer.error().message;
  }
  EXPECT_TRUE(app.applications_.launched.empty());
  // A refused launch must leave no trace in the ranking either.
  EXPECT_TRUE(counted().empty());
}

TEST_F(LauncherCommands, AFailedStartIsNotCounted) {
  app.applications_.error = "Failed to execute child process";
  auto answer = call("launch_app", {{"id", "firefox-esr.desktop"}, {"action", "new-window"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().code, ErrorCode::LaunchFailed);
  EXPECT_FALSE(call("open_app", {{"appName", "calc.exe"}}));
  // Counting has to wait for the result of the start; a count made beforehand would show up here
  // for both commands.
  EXPECT_TRUE(counted().empty());
}

TEST_F(LauncherCommands, ForgetLaunchesEmptiesTheCountsAndTheFile) {
  const auto file = home.path() / "state" / "launches.json";
  ASSERT_TRUE(call("launch_app", {{"id", "firefox-esr.desktop"}, {"action", ""}}));
  ASSERT_TRUE(call("open_app", {{"appName", "calc.exe"}}));
  ASSERT_EQ(counted().size(), 2u);
  // Kept because the launches above may have used the task pool already; only the increase
  // matters.
  const int runs = app.tasks_.runs;
  EXPECT_EQ(call("forget_launches").value(), Json(nullptr));
  EXPECT_GT(app.tasks_.runs, runs) << "the file is removed on the task pool";
  EXPECT_TRUE(counted().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(call("open_app", {{"appName", "calc.exe"}}));
  EXPECT_EQ(counted(), std::vector<std::string>{"org.example.Abacus.desktopx1"}) << "counting starts again from nothing";
  // Something of someone else's where the file belongs stays, and the page hears why.
  std::filesystem::remove(file);
  // A folder with something inside takes the file's name, which makes the removal fail while the
  // counts in memory are still emptied.
  std::filesystem::create_directories(file / "theirs");
  auto refused = call("forget_launches");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::Io);
  EXPECT_TRUE(counted().empty());
}

TEST_F(LauncherCommands, OpenUrlChecksLengthThenScheme) {
  const std::string long_tail(2048 - 8, 'a');
  struct Case {
    std::string url;
    std::optional<ErrorCode> error; // nothing: opened
  };
  const Case cases[] = {
      {"https://example.org/search?q=a%20b", std::nullopt},
      {"http://", std::nullopt},
      {"https://" + long_tail, std::nullopt},
      {"https://" + long_tail + "a", ErrorCode::BadUrl},
      {"http:", ErrorCode::BadUrl},
      {"http:/", ErrorCode::BadScheme},
      {"", ErrorCode::BadUrl},
      {"      \u3000", ErrorCode::BadUrl},
      {std::string(1 << 20, 'h'), ErrorCode::BadUrl},
      {"abcdef", ErrorCode::BadScheme},
      {"HTTPS://example.org", ErrorCode::BadScheme},
      {"ftp://example.org", ErrorCode::BadScheme},
      {"mailto:someone@example.org", ErrorCode::BadScheme},
      {"javascript:alert(1)", ErrorCode::BadScheme},
      {"file:///etc/passwd", ErrorCode::BadScheme},
      {"example.org", ErrorCode::BadScheme},
      {" http ://x.y", ErrorCode::BadScheme},
  };
  for (const auto& c : cases) {
    // Emptied for each address, so an earlier success cannot hide a missing or unwanted opening.
    app.opener_.opened.clear();
    auto answer = call("open_url", {{"url", c.url}});
    if (c.error) {
      ASSERT_FALSE(answer) << c.url.substr(0, 60);
      // The codes are compared by name so that a failure prints words instead of numbers.
      EXPECT_EQ(code_name(answer.error().code), code_name(*c.error)) << c.url.substr(0, 60);
      EXPECT_FALSE(answer.error().message.empty());
      EXPECT_TRUE(app.opener_.opened.empty());
    } else {
      ASSERT_TRUE(answer) << c.url.substr(0, 60) << ": " << answer.error();
      EXPECT_EQ(app.opener_.opened, std::vector<std::string>{c.url});
    }
  }
}

TEST_F(LauncherCommands, OpenUrlTrimsAndPassesOpenerErrors) {
  EXPECT_EQ(call("open_url", {{"url", "\u00A0 https://example.org/?q=x \n"}}).value(), Json(nullptr));
  // The opener gets the trimmed address, without the no-break space in front or the newline
  // behind.
  EXPECT_EQ(app.opener_.opened, std::vector<std::string>{"https://example.org/?q=x"});
  app.opener_.error = "aucun lanceur";
  EXPECT_EQ(error_of("open_url", {{"url", "https://example.org"}}), "aucun lanceur");
  // A number is refused by the argument check, whose message names the argument; the opener's own
  // error is not involved.
  EXPECT_NE(error_of("open_url", {{"url", 42}}).find("url"), std::string::npos);
}

TEST_F(LauncherCommands, AutostartAndProductInformation) {
  // Nothing has been written to the temporary home yet, so autostart begins as off.
  EXPECT_EQ(call("get_autostart").value(), Json(false));
  EXPECT_EQ(call("set_autostart", {{"enabled", true}}).value(), Json(nullptr));
  EXPECT_EQ(call("get_autostart").value(), Json(true));
  EXPECT_EQ(call("set_autostart", {{"enabled", false}}).value(), Json(nullptr));
  // Switching off also takes the entry's file away, which leaves its name free for the folder
  // created next.
  EXPECT_EQ(call("get_autostart").value(), Json(false));
  // A folder of our entry's name: the failure reaches the page.
  home.write("config/autostart/org.pellix.Toolbar.desktop/x", "");
  // The error names the entry, so the user can tell what stands in the way.
  EXPECT_NE(error_of("set_autostart", {{"enabled", true}}).find("org.pellix.Toolbar.desktop"), std::string::npos);
  // The switch takes a real boolean only; neither the word true nor the number 1 is converted.
  EXPECT_NE(error_of("set_autostart", {{"enabled", "true"}}).find("enabled"), std::string::npos);
  EXPECT_NE(error_of("set_autostart", {{"enabled", 1}}).find("enabled"), std::string::npos);
  // Asked twice because the answer must not depend on an earlier call; the unknown argument is
  // ignored both times.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(call("get_config", {{"ignored", 1}}).value().dump(), R"({"product":"pellix-toolbar","version":"1.0.0"})");
}

} // namespace
