#include <gtest/gtest.h>

#include "commands/commands.h"
#include "commands/launcher.h"
#include "fakes.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

struct LauncherCommands : ::testing::Test {
  LauncherCommands() {
    register_launcher_commands(d);
    register_url_commands(d);
    register_info_commands(d, AutostartFiles(home.str() + "/config", {home.str() + "/xdg"}, "/opt/pellix/bin/pellix-toolbar"));
  }
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    std::optional<Result<Json>> answer;
    d.dispatch(name, args, Context{app, nullptr}, [&](Result<Json> r) { answer = std::move(r); });
    return answer.value();
  }
  std::string error_of(const std::string& name, const Json& args) {
    auto answer = call(name, args);
    return answer ? "(success)" : answer.error();
  }
  TempDir home;
  Dispatcher d;
  FakeApp app;
};

using Argv = std::vector<std::string>;

TEST(AppNameCheck, AcceptsOnlyShortPlainNames) {
  struct Case {
    std::string name;
    std::optional<std::string> trimmed;
  };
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
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.trimmed) << "'" << c.name << "'";
  }
}

TEST(AppAllowList, HoldsExactlyTheThirtyEightNamesInLowerCase) {
  EXPECT_EQ(kAllowedApps.size(), 38u);
  for (auto name : kAllowedApps) {
    EXPECT_TRUE(checked_app_name(name)) << name;
    EXPECT_TRUE(is_allowed_app(name)) << name;
  }
  for (const char* base : {"explorer.exe", "cmd.exe", "powershell.exe", "calc.exe", "notepad.exe", "taskmgr.exe"})
    EXPECT_TRUE(is_allowed_app(base)) << base;
  EXPECT_TRUE(is_allowed_app("CALC.EXE"));
  EXPECT_TRUE(is_allowed_app("Code.Cmd"));
  for (const char* refused : {"calc", "gedit", "code.bat", "calc.exe ", "calc.ex", "xcalc.exe", "notepad+.exe", ""})
    EXPECT_FALSE(is_allowed_app(refused)) << refused;
}

TEST_F(LauncherCommands, OpenAppStartsXdgOpenWithTheTrimmedNameInItsCase) {
  EXPECT_EQ(call("open_app", {{"appName", "calc.exe"}}).value(), Json(nullptr));
  EXPECT_EQ(call("open_app", {{"appName", "  calc.exe\n"}}).value(), Json(nullptr));
  EXPECT_EQ(call("open_app", {{"appName", "CALC.EXE"}}).value(), Json(nullptr));
  EXPECT_EQ(call("open_app", {{"appName", "notepad++.exe"}}).value(), Json(nullptr));
  EXPECT_EQ(app.processes_.started, (std::vector<Argv>{{"xdg-open", "calc.exe"},
                                                       {"xdg-open", "calc.exe"},
                                                       {"xdg-open", "CALC.EXE"},
                                                       {"xdg-open", "notepad++.exe"}}));
}

TEST_F(LauncherCommands, OpenAppRefusesWithoutStartingAnything) {
  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"appName", "calc"}}, "application non autorisée"},
      {{{"appName", "gedit"}}, "application non autorisée"},
      {{{"appName", "code.bat"}}, "application non autorisée"},
      {{{"appName", "cmd.exe;ls"}}, "application invalide"},
      {{{"appName", "a/b"}}, "application invalide"},
      {{{"appName", "café.exe"}}, "application invalide"},
      {{{"appName", ""}}, "application invalide"},
      {{{"appName", "   "}}, "application invalide"},
      {{{"appName", std::string(65, 'a')}}, "application invalide"},
      {{{"appName", std::string(100000, 'x') + ".exe"}}, "application invalide"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of("open_app", c.args), c.error) << c.args.dump().substr(0, 80);
  // Wrong shapes never reach the body.
  for (const Json& args : {Json::object(), Json{{"app_name", "calc.exe"}}, Json{{"appName", 1e308}},
                           Json{{"appName", Json::array({"calc.exe"})}}, Json{{"appName", nullptr}}, Json("calc.exe")}) {
    std::string error = error_of("open_app", args);
    EXPECT_NE(error.find("open_app"), std::string::npos) << error;
    EXPECT_NE(error.find("appName"), std::string::npos) << error;
  }
  EXPECT_TRUE(app.processes_.started.empty());
}

TEST_F(LauncherCommands, OpenAppPassesTheStartErrorOn) {
  app.processes_.error = "No such file or directory";
  EXPECT_EQ(error_of("open_app", {{"appName", "calc.exe"}}), "No such file or directory");
}

TEST_F(LauncherCommands, AppIconNeverAnswersAnIcon) {
  EXPECT_EQ(error_of("app_icon", {{"appName", "calc.exe"}}), "icône introuvable");
  EXPECT_EQ(error_of("app_icon", {{"appName", "gedit"}}), "icône introuvable");
  EXPECT_EQ(error_of("app_icon", {{"appName", ""}}), "application invalide");
  EXPECT_EQ(error_of("app_icon", {{"appName", "a/b"}}), "application invalide");
  EXPECT_NE(error_of("app_icon", Json::object()).find("appName"), std::string::npos);
  EXPECT_TRUE(app.processes_.started.empty());
}

TEST_F(LauncherCommands, OpenUrlChecksLengthThenScheme) {
  const std::string long_tail(2048 - 8, 'a');
  struct Case {
    std::string url;
    std::optional<std::string> error; // nothing: opened
  };
  const Case cases[] = {
      {"https://example.org/search?q=a%20b", std::nullopt},
      {"http://", std::nullopt},
      {"https://" + long_tail, std::nullopt},
      {"https://" + long_tail + "a", "url invalide"},
      {"http:", "url invalide"},
      {"http:/", "protocole non autorisé"},
      {"", "url invalide"},
      {"      \u3000", "url invalide"},
      {std::string(1 << 20, 'h'), "url invalide"},
      {"abcdef", "protocole non autorisé"},
      {"HTTPS://example.org", "protocole non autorisé"},
      {"ftp://example.org", "protocole non autorisé"},
      {"mailto:someone@example.org", "protocole non autorisé"},
      {"javascript:alert(1)", "protocole non autorisé"},
      {"file:///etc/passwd", "protocole non autorisé"},
      {"example.org", "protocole non autorisé"},
      {" http ://x.y", "protocole non autorisé"},
  };
  for (const auto& c : cases) {
    app.opener_.opened.clear();
    auto answer = call("open_url", {{"url", c.url}});
    if (c.error) {
      ASSERT_FALSE(answer) << c.url.substr(0, 60);
      EXPECT_EQ(answer.error(), *c.error) << c.url.substr(0, 60);
      EXPECT_TRUE(app.opener_.opened.empty());
    } else {
      ASSERT_TRUE(answer) << c.url.substr(0, 60) << ": " << answer.error();
      EXPECT_EQ(app.opener_.opened, std::vector<std::string>{c.url});
    }
  }
}

TEST_F(LauncherCommands, OpenUrlTrimsAndPassesOpenerErrors) {
  EXPECT_EQ(call("open_url", {{"url", "\u00A0 https://example.org/?q=x \n"}}).value(), Json(nullptr));
  EXPECT_EQ(app.opener_.opened, std::vector<std::string>{"https://example.org/?q=x"});
  app.opener_.error = "aucun lanceur";
  EXPECT_EQ(error_of("open_url", {{"url", "https://example.org"}}), "aucun lanceur");
  EXPECT_NE(error_of("open_url", {{"url", 42}}).find("url"), std::string::npos);
}

TEST_F(LauncherCommands, AutostartAndProductInformation) {
  EXPECT_EQ(call("get_autostart").value(), Json(false));
  EXPECT_EQ(call("set_autostart", {{"enabled", true}}).value(), Json(nullptr));
  EXPECT_EQ(call("get_autostart").value(), Json(true));
  EXPECT_EQ(call("set_autostart", {{"enabled", false}}).value(), Json(nullptr));
  EXPECT_EQ(call("get_autostart").value(), Json(false));
  // A folder of our entry's name: the failure reaches the page.
  home.write("config/autostart/org.pellix.Toolbar.desktop/x", "");
  EXPECT_NE(error_of("set_autostart", {{"enabled", true}}).find("org.pellix.Toolbar.desktop"), std::string::npos);
  EXPECT_NE(error_of("set_autostart", {{"enabled", "true"}}).find("enabled"), std::string::npos);
  EXPECT_NE(error_of("set_autostart", {{"enabled", 1}}).find("enabled"), std::string::npos);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(call("get_config", {{"ignored", 1}}).value().dump(), R"({"product":"pellix-toolbar","version":"1.0.0"})");
}

} // namespace
