// The search field's calculator: the calculate command through the real
// helper process (built beside the tests), what the helper may do, the
// limits it is held to, decimal commas by the page's language, and
// copy_text.
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "answer_fakes.h"
#include "commands/commands.h"
#include "core/glib_ptr.h"
#include "fakes.h"
#include "fifo_guard.h"
#include "services/calculator_module.h"
#include "temp_dir.h"

using namespace pellix;
using namespace std::chrono_literals;

namespace {

// A guard against a freeze, far above the 100 ms each text may take (the
// first one also starts the helper and loads the library's definitions).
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

  // The row's text, or nothing.
  std::optional<std::string> ask(Calculator& calculator, const std::string& text, const std::string& language = "en") {
    Answer answer = call(calculator, "calculate", {{"text", text}, {"language", language}});
    EXPECT_TRUE(answer) << answer.error().message;
    if (!answer || answer->is_null()) return std::nullopt;
    return (*answer)["result"].get<std::string>();
  }
};

// The helper the program would start, from the build tree.
CalculatorModule& helper() {
  static CalculatorModule calculator({PELLIX_CALCULATOR_HELPER});
  return calculator;
}

std::string shortened(const std::string& text) {
  return text.size() > 40 ? text.substr(0, 40) + "… (" + std::to_string(text.size()) + " bytes)" : text;
}

// The test program's resident memory, in KiB.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

bool process_gone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

template <typename F> bool eventually(F&& condition, std::chrono::milliseconds within) {
  for (auto end = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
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
      // A line break would be a second text to the helper.
      {"2+2\n3*3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shortened(c.text));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(helper(), c.text), c.result);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard) << "the calculation must not hang";
  }
}

TEST_F(Calculate, DecimalCommasAreReadInThePageLanguage) {
  struct Case {
    std::string text;
    std::vector<std::string> languages;
    std::optional<std::string> result;
  } cases[] = {
      {"1,5*2", {"fr", "de", "es", "it", "pt", "nl", "pl", "ru", "tr", "id", "vi"}, "3"},
      {"2,5 km en mi", {"fr"}, "1.5534 mi"},
      {"0,5+1", {"de"}, "1.5"},
      {"1234,5*2", {"it"}, "2469"},
      // No grouping has one digit after its comma: English has no reading.
      {"1,5*2", {"en", "ja", "zh"}, std::nullopt},
      {"1,500*2", {"en"}, "3000"},
      {"1,500.5*2", {"en"}, "3001"},
      // 1.5 or 1500; which comma is the decimal mark?
      {"1,500*2", {"fr", "de"}, std::nullopt},
      {"1.500,5*2", {"de", "en"}, std::nullopt},
      {"1,500.5*2", {"fr"}, std::nullopt},
      // A comma among a function's arguments separates them, or is a decimal mark.
      {"max(1,5)", {"en"}, "5"},
      {"max(1,500)", {"en"}, "500"},
      {"max(1, 5)", {"en", "fr"}, "5"},
      {"1, 5", {"en", "fr"}, std::nullopt},
      {"max(1,5)", {"fr"}, std::nullopt},
      {"1.5*2", {"fr", "en"}, "3"},
      // Phone numbers and dates are searched, not subtracted.
      {"1-800-555-0199", {"en", "fr"}, std::nullopt},
      {"2024-01-15", {"en", "fr"}, std::nullopt},
      {"15/01/2024", {"fr"}, std::nullopt},
      {"15.01.2024", {"de"}, std::nullopt},
      {"+33 6 12 34 56 78", {"fr"}, std::nullopt},
      {"(555) 123-4567", {"en"}, std::nullopt},
      {"100 - 20", {"en", "fr"}, "80"},
      {"10-2", {"en"}, "8"},
  };
  for (const auto& c : cases)
    for (const auto& language : c.languages) {
      SCOPED_TRACE(c.text + " in " + language);
      EXPECT_EQ(ask(helper(), c.text, language), c.result);
    }
}

TEST_F(Calculate, TextWithoutADigitNeverReachesTheCalculator) {
  pellix::testing::FakeCalculator calculator;
  calculator.answers = {{"2+2", "4"}};
  const std::vector<std::string> texts = {"firefox", "pi", "", "lock", std::string(300, '1'), "\xff" "2"};
  for (const auto& text : texts) EXPECT_EQ(ask(calculator, text), std::nullopt) << text;
  EXPECT_TRUE(calculator.asked.empty());
  EXPECT_EQ(ask(calculator, "2+2"), "4");
  EXPECT_EQ(calculator.asked, std::vector<std::string>{"2+2"});
}

TEST_F(Calculate, TheHelperStartsOnTheFirstTextWithADigit) {
  CalculatorModule lazy({PELLIX_CALCULATOR_HELPER});
  EXPECT_EQ(ask(lazy, "gimp"), std::nullopt);
  EXPECT_FALSE(lazy.loaded());
  EXPECT_EQ(lazy.helper_pid(), std::nullopt);
  EXPECT_EQ(ask(lazy, "6*7"), "42");
  EXPECT_TRUE(lazy.loaded());
  EXPECT_NE(lazy.helper_pid(), std::nullopt);
}

TEST(CalculatorLookup, BesideTheProgramThenInTheInstalledLibraryFolder) {
  // The test program stands for the bar: the build tree holds the helper beside it.
  auto candidates = CalculatorModule::default_candidates();
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_TRUE(std::filesystem::equivalent(candidates[0], PELLIX_CALCULATOR_HELPER));
  // Installed: /usr/bin/pellix-toolbar looks in /usr/lib[/<triplet>]/pellix-toolbar/.
  auto prefix = std::filesystem::path(candidates[0]).parent_path().parent_path().string();
  EXPECT_TRUE(candidates[1].starts_with(prefix + "/lib/")) << candidates[1];
  EXPECT_TRUE(candidates[1].ends_with("/pellix-toolbar/pellix-calculator")) << candidates[1];
}

// What the library lists of its functions as the helper loaded them:
// active, name, category, kind, defined by the user, file argument, formula.
struct Function {
  bool active;
  std::string name, category, kind;
  bool local, file_argument;
  std::string formula;
};

std::vector<Function> helper_functions() {
  const char* argv[] = {PELLIX_CALCULATOR_HELPER, "--functions", nullptr};
  char* out = nullptr;
  int status = 0;
  GErrorOut error;
  EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                           &out, nullptr, &status, error.out()))
      << error.message();
  GText owned(out);
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
  std::vector<Function> functions;
  std::istringstream lines(out ? out : "");
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    f.resize(7);
    functions.push_back({f[0] == "1", f[1], f[2], f[3], f[4] == "1", f[5] == "1", f[6]});
  }
  return functions;
}

TEST(CalculatorConfinement, NoFunctionThatReachesOutsideIsActive) {
  auto functions = helper_functions();
  ASSERT_GT(functions.size(), 200u) << "the library's functions, as the helper loaded them";
  std::map<std::string, bool> active;
  for (const auto& f : functions) active[f.name] = f.active;
  // The library's own account: its data sets read their files when first
  // used, a file argument is read or written, "Utilities" holds what acts
  // on the program (a shell command, a plot, saving, messages; its
  // subcategories are mathematics), and the user's definitions are no part
  // of the bar.
  for (const auto& f : functions) {
    SCOPED_TRACE(f.name + " (" + f.category + ")");
    if (f.kind == "dataset" || f.file_argument || f.category == "Utilities" || f.local) {
      EXPECT_FALSE(f.active);
    }
    // A function defined through one that is off is off.
    static const std::regex call(R"(([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    if (f.active && f.kind == "user")
      for (std::sregex_iterator it(f.formula.begin(), f.formula.end(), call), end; it != end; ++it) {
        auto called = active.find((*it)[1].str());
        EXPECT_TRUE(called == active.end() || called->second) << "calls " << (*it)[1].str();
      }
  }
  // The ones known to start a process or touch files are among them.
  for (const char* name : {"command", "load", "export", "save"}) {
    ASSERT_TRUE(active.contains(name)) << name;
    EXPECT_FALSE(active[name]) << name;
  }
  EXPECT_FALSE(active.contains("plot") && active["plot"]);
  // And the arithmetic stays.
  for (const char* name : {"sqrt", "sin", "max", "identity"}) EXPECT_TRUE(active[name]) << name;
}

// Runs `work` with the program's working folder at `folder`: what a shell
// command of the library would write without a path lands there.
template <typename F> void in_folder(const std::filesystem::path& folder, F&& work) {
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  work();
  std::filesystem::current_path(before);
}

TEST_F(Calculate, TypedOrPastedTextStartsNothingAndWritesNothing) {
  pellix::testing::TempDir home, cwd;
  CalculatorModule confined({PELLIX_CALCULATOR_HELPER}, CalculatorModule::kDefaultMsecs, {{"HOME", home.str()}});
  std::vector<std::string> texts;
  // Typed one character at a time: every prefix is asked (the page sends
  // only texts with a digit; the helper is asked about the others too).
  for (const std::string typed : {"command(\"touch ~/made", "2+command(\"touch ~/made2"})
    for (std::size_t n = 1; n <= typed.size(); ++n) texts.push_back(typed.substr(0, n));
  for (const char* pasted :
       {"best pizza 2024 command(\"id > f\")", "command(\"touch ~/made\")", "2+command(\"touch g\")",
        "export([1,2,3], \"h.csv\")", "load(\"/etc/hostname\")", "plot(x^2, 0, 10)", "save(5, i5)",
        "function(\"command(\\\"touch j\\\")\")"})
    texts.push_back(pasted);
  in_folder(cwd.path(), [&] {
    for (const auto& text : texts) {
      SCOPED_TRACE(text);
      EXPECT_EQ(ask(confined, text), std::nullopt);
      EXPECT_EQ(confined.evaluate(text), std::nullopt);
    }
  });
  EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "a file was written in the home folder";
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path())) << "a file was written in the working folder";
  EXPECT_EQ(ask(confined, "6*7"), "42");
}

TEST_F(Calculate, TheLimitHoldsForMatricesAndVectorsAndTheirMemoryComesBack) {
  CalculatorModule calculator({PELLIX_CALCULATOR_HELPER});
  ASSERT_EQ(ask(calculator, "1+1"), "2");  // the helper started and loaded
  const long before_kib = resident_kib();
  for (const char* text : {"identity(3000)", "identity(1500)*identity(1500)", "identity(2000)+identity(2000)"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(ask(calculator, "1+1"), "2");
    const int pid = calculator.helper_pid().value_or(-1);
    ASSERT_GT(pid, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(calculator, text), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "far past the 100 ms limit";
    // Stopped by the limit: the process that held its memory is gone.
    EXPECT_EQ(calculator.helper_pid(), std::nullopt);
    EXPECT_TRUE(eventually([&] { return process_gone(pid); }, kGuard));
  }
  EXPECT_LT(resident_kib() - before_kib, 64 * 1024) << "the calculations' memory stayed in the program";
  EXPECT_EQ(ask(calculator, "6*7"), "42");
}

TEST_F(Calculate, ManyTextsAtOnceTakeNoThreadForLong) {
  CalculatorModule calculator({PELLIX_CALCULATOR_HELPER});
  ASSERT_EQ(ask(calculator, "1+1"), "2");
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::future<std::optional<std::string>>> answers;
  for (int i = 0; i < 500; ++i)
    answers.push_back(std::async(std::launch::async, [&calculator] { return calculator.evaluate("identity(3000)"); }));
  for (auto& answer : answers) {
    ASSERT_EQ(answer.wait_for(kGuard), std::future_status::ready) << "a text waited behind the others";
    EXPECT_EQ(answer.get(), std::nullopt);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);
  EXPECT_EQ(ask(calculator, "6*7"), "42");
}

TEST_F(Calculate, ANewerTextStopsTheRunningOne) {
  // A limit of a minute: only the newer text can end the first one early.
  CalculatorModule slow({PELLIX_CALCULATOR_HELPER}, 60000);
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

TEST_F(Calculate, AMissingOrBrokenHelperGivesNoAnswer) {
  pellix::testing::TempDir dir;
  // A helper cut short, as a failed update leaves it.
  const auto truncated = dir.path() / "pellix-calculator";
  {
    std::ifstream whole(PELLIX_CALCULATOR_HELPER, std::ios::binary);
    std::string head(4096, '\0');
    whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    dir.write("pellix-calculator", head);
    std::filesystem::permissions(truncated, std::filesystem::perms::owner_all);
  }
  for (const std::vector<std::string>& candidates :
       {std::vector<std::string>{"/nonexistent/pellix-calculator", "/dev/null"}, {truncated.string()}}) {
    CalculatorModule broken(candidates);
    EXPECT_EQ(ask(broken, "2+2"), std::nullopt);
    EXPECT_FALSE(broken.loaded());
  }
  // The next candidate still answers.
  CalculatorModule second({truncated.string(), PELLIX_CALCULATOR_HELPER});
  EXPECT_EQ(ask(second, "2+2"), "4");
}

TEST_F(Calculate, AFifoAmongTheLibrarysDataLeavesACalculator) {
  pellix::testing::TempDir data;
  std::filesystem::create_directories(data.path() / "qalculate");
  for (const char* name : {"custom_exchange_rates", "rates.json"}) {
    const auto fifo = data.path() / "qalculate" / name;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CalculatorModule calculator({PELLIX_CALCULATOR_HELPER}, CalculatorModule::kDefaultMsecs,
                                {{"XDG_DATA_HOME", data.str()}});
    EXPECT_EQ(pellix::testing::unblocked(fifo.string(), [&] { return ask(calculator, "6*7"); }), "42") << name;
    std::filesystem::remove(fifo);
  }
}

TEST_F(Calculate, ArgumentsOfTheWrongType) {
  pellix::testing::FakeCalculator calculator;
  for (const Json& args : {Json{{"text", 3}, {"language", "en"}}, Json{{"language", "en"}}, Json{{"text", "2+2"}},
                           Json{{"text", "2+2"}, {"language", 5}}, Json{{"text", nullptr}, {"language", "en"}}}) {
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
