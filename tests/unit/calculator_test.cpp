// The search field's calculator: the calculate command through the real
// module (built beside the tests), copy_text, and what the module costs
// before a text needs it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "answer_fakes.h"
#include "commands/commands.h"
#include "fakes.h"
#include "services/calculator_module.h"

using namespace pellix;
using namespace std::chrono_literals;

// A calculation stopped halfway leaves the library's partial figures
// behind (GMP's, ICU's): theirs to keep, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libqalculate.so\nleak:libgmp.so\nleak:libicuuc.so\n";
}

namespace {

// A guard against a freeze, far above the 100 ms each text may take (the
// first one also loads the library's definitions).
constexpr auto kGuard = 5s;

struct Calculate : ::testing::Test {
  pellix::testing::FakeApp app;
  pellix::testing::FakeClipboard clipboard;

  Answer call(Calculator& calculator, const std::string& name, const Json& args) {
    Dispatcher fresh;
    register_calculator_commands(fresh, calculator, clipboard);
    std::optional<Answer> answer;
    fresh.dispatch(name, args, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
    return answer.value();
  }
};

// The module the program would open, from the build tree.
CalculatorModule& module() {
  static CalculatorModule calculator({PELLIX_CALCULATOR_MODULE});
  return calculator;
}

TEST_F(Calculate, ExpressionsGiveTheirAnswerOrNone) {
  const std::string deep_brackets = std::string(120, '(') + "1+1" + std::string(120, ')');
  const std::string too_deep = std::string(200, '(') + "1+1" + std::string(200, ')');
  const std::string ten_thousand = "1+" + std::string(9998, '1');
  struct Case {
    std::string text;
    std::optional<std::string> result;
  } cases[] = {
      // What people type, and what the row shows after "= ".
      {"2+2*3", "8"},
      {"15% of 80", "12"},
      {"10 km to mi", "6.2137 mi"},
      {"30 °C to °F", "86 °F"},
      {"sqrt(2)", "1.4142136"},
      {"0x1f to dec", "31"},
      {"3 feet in cm", "91.44 cm"},
      {"2-5", "-3"},
      {deep_brackets, "2"},
      {too_deep, std::nullopt},  // longer than any expression typed
      // Words, the input itself, and what comes to nothing.
      {"firefox", std::nullopt},
      {"gimp", std::nullopt},
      {"2", std::nullopt},
      {"2.0", std::nullopt},
      {"ab 12", std::nullopt},
      {"x264", std::nullopt},
      {"1/0", std::nullopt},
      {"10 foo to bar", std::nullopt},
      {"10 km to kg", std::nullopt},
      {"5 m + 3 s", std::nullopt},
      {"2 > 1", std::nullopt},
      // Never-ending or enormous: nothing, within the limit.
      {"1e9!", std::nullopt},
      {"2^10^10", std::nullopt},
      {"9999999999999999999999^9999999", std::nullopt},
      {ten_thousand, std::nullopt},
      {"\xff\xfe" "2+2", std::nullopt},
      {"2+\xc3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size() > 40 ? c.text.substr(0, 40) + "… (" + std::to_string(c.text.size()) + " bytes)" : c.text);
    const auto start = std::chrono::steady_clock::now();
    Answer answer = call(module(), "calculate", {{"text", c.text}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard) << "the calculation must not hang";
    ASSERT_TRUE(answer) << answer.error().message;
    if (c.result)
      EXPECT_EQ(*answer, (Json{{"result", *c.result}}));
    else
      EXPECT_EQ(*answer, Json(nullptr));
  }
}

TEST_F(Calculate, TextWithoutADigitNeverReachesTheCalculator) {
  pellix::testing::FakeCalculator calculator;
  calculator.answers = {{"2+2", "4"}};
  const std::vector<std::string> texts = {"firefox", "pi", "", "lock", std::string(300, '1'), "\xff" "2"};
  for (const auto& text : texts)
    EXPECT_EQ(*call(calculator, "calculate", {{"text", text}}), Json(nullptr)) << text;
  EXPECT_TRUE(calculator.asked.empty());
  EXPECT_EQ(*call(calculator, "calculate", {{"text", "2+2"}}), (Json{{"result", "4"}}));
  EXPECT_EQ(calculator.asked, std::vector<std::string>{"2+2"});
}

TEST_F(Calculate, TheModuleOpensOnTheFirstTextWithADigit) {
  CalculatorModule lazy({PELLIX_CALCULATOR_MODULE});
  EXPECT_EQ(*call(lazy, "calculate", {{"text", "gimp"}}), Json(nullptr));
  EXPECT_FALSE(lazy.loaded());
  EXPECT_EQ(*call(lazy, "calculate", {{"text", "6*7"}}), (Json{{"result", "42"}}));
  EXPECT_TRUE(lazy.loaded());
}

TEST(CalculatorModuleLookup, BesideTheProgramThenInTheInstalledLibraryFolder) {
  // The test program stands for the bar: the build tree holds the module beside it.
  auto candidates = CalculatorModule::default_candidates();
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_TRUE(std::filesystem::equivalent(candidates[0], PELLIX_CALCULATOR_MODULE));
  // Installed: /usr/bin/pellix-toolbar looks in /usr/lib[/<triplet>]/pellix-toolbar/modules/.
  auto prefix = std::filesystem::path(candidates[0]).parent_path().parent_path().string();
  EXPECT_TRUE(candidates[1].starts_with(prefix + "/lib/")) << candidates[1];
  EXPECT_TRUE(candidates[1].ends_with("/pellix-toolbar/modules/pellix-calculator.so")) << candidates[1];
}

TEST_F(Calculate, AMissingModuleGivesNoAnswer) {
  CalculatorModule missing({"/nonexistent/pellix-calculator.so", "/dev/null"});
  EXPECT_EQ(*call(missing, "calculate", {{"text", "2+2"}}), Json(nullptr));
  EXPECT_FALSE(missing.loaded());
}

TEST_F(Calculate, ANewerTextStopsTheRunningOne) {
  // A limit of a minute: only the newer text can end the first one early.
  CalculatorModule slow({PELLIX_CALCULATOR_MODULE}, 60000);
  ASSERT_EQ(slow.evaluate("1+1"), "2");  // the definitions, loaded before the clock matters
  const auto start = std::chrono::steady_clock::now();
  auto endless = std::async(std::launch::async, [&] { return slow.evaluate("1e9!"); });
  std::this_thread::sleep_for(200ms);
  auto newer = std::async(std::launch::async, [&] { return slow.evaluate("6*7"); });
  ASSERT_EQ(newer.wait_for(kGuard), std::future_status::ready) << "the newer text waited for the endless one";
  EXPECT_EQ(newer.get(), "42");
  ASSERT_EQ(endless.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ(endless.get(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);
}

TEST_F(Calculate, ArgumentsOfTheWrongType) {
  pellix::testing::FakeCalculator calculator;
  for (const Json& args : {Json{{"text", 3}}, Json::object(), Json{{"text", nullptr}}}) {
    Answer answer = call(calculator, "calculate", args);
    ASSERT_FALSE(answer) << args.dump();
    EXPECT_EQ(answer.error().code, ErrorCode::BadArgument);
  }
}

TEST_F(Calculate, CopyTextPutsTheResultOnTheClipboard) {
  pellix::testing::FakeCalculator calculator;
  EXPECT_EQ(*call(calculator, "copy_text", {{"text", "6.2137 mi"}}), Json(nullptr));
  EXPECT_EQ(clipboard.text, "6.2137 mi");

  struct Case {
    Json args;
    ErrorCode code;
  } refused[] = {
      {Json{{"text", 8}}, ErrorCode::BadArgument},
      {Json::object(), ErrorCode::BadArgument},
      {Json{{"text", std::string(70000, 'x')}}, ErrorCode::BadArgument},
      // The clipboard would keep "12" of it and the answer say all was copied.
      {Json{{"text", std::string("12\0 km", 6)}}, ErrorCode::BadArgument},
  };
  for (const auto& c : refused) {
    Answer answer = call(calculator, "copy_text", c.args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, c.code);
  }
  EXPECT_EQ(clipboard.text, "6.2137 mi") << "a refused text replaced the copied one";
}

} // namespace
