#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/commands.h"
#include "commands/placement.h"
#include "fakes.h"
#include "core/stored_file.h"
#include "temp_dir.h"

using namespace pellix;
using namespace pellix::placement;
using namespace pellix::testing;

namespace {

using Log = std::vector<std::string>;

const Rect kFullHd{0, 0, 1920, 1080};

TEST(EdgeAlignment, SnapsWithinThirtyAndClampsOtherwise) {
  struct Case {
    Rect monitor;
    Point stored;
    Point expected;
  };
  const Case cases[] = {
      {kFullHd, {0, 0}, {0, 0}},
      {kFullHd, {100, 500}, {60, 500}},   // no edge near: x clamped to 0..60
      {kFullHd, {25, 1000}, {0, 1016}},   // bottom within 16, left within 25
      {kFullHd, {40, 20}, {60, 0}},       // right edge nearer than the left
      {kFullHd, {30, 0}, {0, 0}},         // tie between left and right: left
      {kFullHd, {31, 500}, {60, 500}},
      {kFullHd, {-500, 3000}, {0, 1016}}, // far outside: clamped
      {kFullHd, {-20, -30}, {0, 0}},
      {kFullHd, {45, 985}, {60, 985}},    // 31 above the bottom edge: not snapped
      {{1920, 0, 1920, 1080}, {1900, 10}, {1920, 0}},
      {{-1280, -200, 1280, 1024}, {-1000, 300}, {-1220, 300}},
      // A monitor barely taller than the bar: both edges within reach, the
      // nearer wins and the top wins a tie.
      {{0, 0, 1920, 80}, {0, 8}, {0, 0}},
      {{0, 0, 1920, 80}, {0, 9}, {0, 16}},
      // A monitor lower than the bar: the lowest top edge is the top.
      {{0, 0, 800, 50}, {0, 40}, {0, 0}},
      // Default bounds, as used when the window is on no monitor.
      {kBoundsWithoutMonitor, {100, 500}, {60, 0}},
  };
  for (const auto& c : cases) {
    Point got = align_to_edges(c.stored, c.monitor);
    EXPECT_EQ(got, c.expected) << "stored (" << c.stored.x << ", " << c.stored.y << ") on " << c.monitor.width << "x"
                               << c.monitor.height << " → (" << got.x << ", " << got.y << ")";
  }
}

TEST(MonitorRect, DividesByTheScaleFactor) {
  EXPECT_EQ(monitor_bounds(std::nullopt).width, 1400);
  EXPECT_EQ(monitor_bounds(std::nullopt).height, 64);
  Rect hidpi = monitor_bounds(Monitor{0, 0, 3840, 2160, 2.0});
  EXPECT_EQ(hidpi.width, 1920);
  EXPECT_EQ(hidpi.height, 1080);
  Rect right = monitor_bounds(Monitor{2880, -300, 2880, 1620, 1.5});
  EXPECT_EQ(right.x, 1920);
  EXPECT_EQ(right.y, -200);
  EXPECT_EQ(right.width, 1920);
  // A nonsensical scale is taken as 1 rather than producing infinities.
  EXPECT_EQ(monitor_bounds(Monitor{10, 20, 800, 600, 0.0}).width, 800);
  EXPECT_EQ(monitor_bounds(Monitor{10, 20, 800, 600, NAN}).x, 10);
}

TEST(PanelLayout, CentresWithinLimits) {
  struct Case {
    Rect monitor;
    Panel panel;
    Rect expected;
  };
  const Case cases[] = {
      {{0, 0, 1280, 720}, Panel::Picker, {360, 40, 560, 640}},
      {{0, 0, 1280, 720}, Panel::Settings, {280, 12, 720, 696}},
      {kFullHd, Panel::Settings, {600, 120, 720, 840}},
      {kFullHd, Panel::Picker, {680, 220, 560, 640}},
      {{0, 0, 300, 200}, Panel::Picker, {-10, -60, 320, 320}},
      {{1920, 100, 1280, 720}, Panel::Picker, {2280, 140, 560, 640}},
  };
  for (const auto& c : cases) {
    Rect got = panel_layout(c.monitor, c.panel);
    EXPECT_EQ(got, c.expected) << c.monitor.width << "x" << c.monitor.height << " gave " << got.width << "x"
                               << got.height << " at (" << got.x << ", " << got.y << ")";
  }
}

TEST(BarPositionFile, ParsesExactlyTwoNumbers) {
  struct Case {
    std::string content;
    Point expected;
  };
  const Case cases[] = {
      {"120 35", {120, 35}},
      {"12.5\n-3", {12.5, -3}},
      {"a 5 b 7", {5, 7}},
      {"  \t10\r\n20\n\n", {10, 20}},
      {"1e3 -2.5E-1", {1000, -0.25}},
      {"+5 .5", {5, 0.5}},
      {"3. 4", {3, 4}},
      // Unicode white space: no-break space, em space, ideographic space.
      {"\u00A010\u2003-20\u3000", {10, -20}},
      {"1 2 3", {0, 0}},
      {"7", {0, 0}},
      {"", {0, 0}},
      {"   \n ", {0, 0}},
      {"5,6", {0, 0}},
      {"5, 6", {0, 0}},
      {"0x10 1e", {0, 0}},
      {"--5 +-6 1_0", {0, 0}},
      // Spellings of infinity and not-a-number are skipped, so that the bar
      // never goes to a non-finite place; an overflowing number as well.
      {"inf 5 6", {5, 6}},
      {"NaN 1 -infinity 2", {1, 2}},
      {"1e400 3 4", {3, 4}},
      {"1e-400 3", {0, 3}},
  };
  for (const auto& c : cases) {
    Point got = parse_bar_position(c.content);
    EXPECT_EQ(got, c.expected) << "content '" << c.content << "' gave (" << got.x << ", " << got.y << ")";
  }
}

TEST(BarPositionFile, WritesShortestPlainDecimals) {
  struct Case {
    Point position;
    std::string expected;
  };
  const Case cases[] = {
      {{120, 35}, "120 35"},
      {{120.5, -3.25}, "120.5 -3.25"},
      {{0, 0}, "0 0"},
      {{0.1, 1.0 / 3}, "0.1 0.3333333333333333"},
      {{1e21, 1e-7}, "1000000000000000000000 0.0000001"},
      {{-1e22, 123456789012.25}, "-10000000000000000000000 123456789012.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_bar_position(c.position), c.expected);

  // Whatever is written reads back as the same doubles, extremes included.
  const double values[] = {DBL_MAX, -DBL_MAX, DBL_MIN, 5e-324, 1e-7, 123.456, -0.0001, 2.5e15};
  for (double x : values) {
    std::string text = format_bar_position({x, -x});
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(parse_bar_position(text), (Point{x, -x})) << text;
  }
}

struct PlacementCommands : ::testing::Test {
  PlacementCommands() {
    register_placement_commands(d, [this] { return text_scale; });
    bar = &app.add_window("main");
    app.config = (config.path() / "org.pellix.Toolbar").string();
  }
  Answer call(const std::string& name, const Json& args = Json::object()) {
    std::optional<Answer> answer;
    d.dispatch(name, args, Context{app, bar}, [&](Answer r) { answer = std::move(r); });
    return answer.value();
  }
  void store(const std::string& content) { config.write("org.pellix.Toolbar/bar_pos.txt", content); }
  std::string stored() { return config.read("org.pellix.Toolbar/bar_pos.txt"); }

  // The desktop's text scaling, as the host would read it at each request.
  double text_scale = 1.0;
  TempDir config;
  Dispatcher d;
  FakeApp app;
  FakeWindow* bar;
};

Log reshaped(const std::string& size, const std::string& position) {
  return {"resizable true", "size " + size, "position " + position, "resizable false"};
}

// The bar's layouts leave the window's stacking to the bar's own; a panel
// is raised above everything before it takes its shape.
Log as_bar(Log log) {
  log.push_back("raised false");
  return log;
}
Log as_panel(Log log) {
  log.insert(log.begin(), "raised true");
  return log;
}

TEST_F(PlacementCommands, BarModeUsesStoredPositionAlignedToTheMonitor) {
  struct Case {
    std::optional<std::string> file;
    std::optional<Monitor> monitor;
    Log expected;
    std::vector<Monitor> desktop = {};
  };
  const Monitor left{0, 0, 1920, 1080, 1.0}, right{1920, 0, 1280, 1024, 1.0}, hidpi{6400, 0, 3840, 2160, 2.0};
  const Case cases[] = {
      {std::nullopt, Monitor{0, 0, 1920, 1080, 1.0}, reshaped("1860 64", "0 0")},
      {"100 500", Monitor{0, 0, 1920, 1080, 1.0}, reshaped("1860 64", "60 500")},
      {"25 1000", Monitor{0, 0, 1920, 1080, 1.0}, reshaped("1860 64", "0 1016")},
      {"100 500", Monitor{0, 0, 3840, 2160, 2.0}, reshaped("1860 64", "60 500")},
      {"1900 10", Monitor{1920, 0, 1920, 1080, 1.0}, reshaped("1860 64", "1920 0")},
      {"garbage", Monitor{1920, 0, 1920, 1080, 1.0}, reshaped("1860 64", "1920 0")},
      {"100 500", std::nullopt, reshaped("1340 64", "60 0")},
      // Stored on another monitor that is plugged in: the bar goes back there,
      // laid out on that monitor, whichever the window is on now.
      {"2000 300", left, reshaped("1220 64", "1980 300"), {left, right}},
      {"3300 900", left, reshaped("1860 64", "3260 900"), {left, right, hidpi}},
      {"1921 1000", left, reshaped("1220 64", "1920 960"), {left, right}},
      // That monitor gone: on the current one, clamped.
      {"2000 300", left, reshaped("1860 64", "60 300"), {left}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(config.path() / "org.pellix.Toolbar/bar_pos.txt");
    if (c.file) store(*c.file);
    bar->monitor = c.monitor;
    bar->monitors = c.desktop;
    bar->log.clear();
    EXPECT_EQ(call("set_ui_mode", {{"mode", "bar"}}).value(), Json(nullptr));
    EXPECT_EQ(bar->log, as_bar(c.expected)) << "file " << c.file.value_or("(none)");
  }
  EXPECT_FALSE(bar->resizable);
  EXPECT_FALSE(bar->raised);
}

TEST_F(PlacementCommands, PanelModesCentreOnTheMonitor) {
  bar->monitor = Monitor{0, 0, 1280, 720, 1.0};
  EXPECT_EQ(call("set_ui_mode", {{"mode", "picker"}}).value(), Json(nullptr));
  EXPECT_EQ(bar->log, as_panel(reshaped("560 640", "360 40")));
  bar->log.clear();
  EXPECT_EQ(call("set_ui_mode", {{"mode", "settings"}}).value(), Json(nullptr));
  EXPECT_EQ(bar->log, as_panel(reshaped("720 696", "280 12")));
  EXPECT_TRUE(bar->raised);
  // Leaving the panel lowers the window again.
  EXPECT_EQ(call("restore_bar", {{"x", 0}, {"y", 0}}).value(), Json(nullptr));
  EXPECT_FALSE(bar->raised);
}

TEST_F(PlacementCommands, UnknownModeChangesNothing) {
  for (const char* mode : {"Bar", "", "PICKER", "bar ", "settings\n"}) {
    auto answer = call("set_ui_mode", {{"mode", mode}});
    ASSERT_FALSE(answer) << mode;
    EXPECT_EQ(code_name(answer.error().code), "unknown_mode") << mode;
  }
  EXPECT_TRUE(bar->log.empty());
  EXPECT_FALSE(call("set_ui_mode", {{"mode", 1}}));
  EXPECT_TRUE(bar->log.empty());
}

TEST_F(PlacementCommands, MonitorQueryFailureLeavesTheWindowAlone) {
  bar->failing = {"monitor"};
  for (auto [name, args] : std::vector<std::pair<std::string, Json>>{{"set_ui_mode", {{"mode", "bar"}}},
                                                                      {"set_ui_mode", {{"mode", "nonsense"}}},
                                                                      {"restore_bar", {{"x", 1}, {"y", 2}}},
                                                                      {"set_bar_height", {{"height", 300}, {"up", false}}}}) {
    auto answer = call(name, args);
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), (Failure{ErrorCode::WindowSystem, "monitor query failed"})) << name;
  }
  EXPECT_TRUE(bar->log.empty());
}

TEST_F(PlacementCommands, ReshapingStopsAtTheFirstFailure) {
  struct Case {
    std::string failing;
    Log expected;
    std::string error;
  };
  const Case cases[] = {
      {"resizable", {"resizable true", "raised false"}, "resizable true failed"},
      {"size", {"resizable true", "size 1860 64", "raised false"}, "size 1860 64 failed"},
      {"position", {"resizable true", "size 1860 64", "position 5 300", "raised false"}, "position 5 300 failed"},
  };
  for (const auto& c : cases) {
    bar->log.clear();
    bar->failing = {c.failing};
    auto answer = call("restore_bar", {{"x", 5}, {"y", 300}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, c.error);
    EXPECT_EQ(bar->log, c.expected);
  }
}

TEST_F(PlacementCommands, RestoreBarStaysOnTheMonitor) {
  struct Case {
    std::optional<Monitor> monitor;
    double x, y;
    Log expected;
  };
  const Monitor right{1920, 0, 1920, 1080, 1.0};
  const Case cases[] = {
      {Monitor{0, 0, 1920, 1080, 1.0}, 35, 500.5, reshaped("1860 64", "35 500.5")},  // no snapping
      {Monitor{0, 0, 1920, 1080, 1.0}, 65636, 100, reshaped("1860 64", "60 100")},   // X11 would wrap it to 100
      {Monitor{0, 0, 1920, 1080, 1.0}, -500, 3000, reshaped("1860 64", "0 1016")},
      {Monitor{0, 0, 1920, 1080, 1.0}, -1e308, 1e308, reshaped("1860 64", "0 1016")},
      {right, 100, 100, reshaped("1860 64", "1920 100")},
      {std::nullopt, 10, 20.5, reshaped("1340 64", "10 20.5")},
      {std::nullopt, 1e9, -1e9, reshaped("1340 64", "30000 -30000")},
  };
  for (const auto& c : cases) {
    bar->log.clear();
    bar->monitor = c.monitor;
    EXPECT_EQ(call("restore_bar", {{"x", c.x}, {"y", c.y}}).value(), Json(nullptr));
    EXPECT_EQ(bar->log, as_bar(c.expected)) << c.x << ", " << c.y;
  }
  bar->log.clear();
  EXPECT_FALSE(call("restore_bar", {{"x", 10}, {"y", "20"}}));
  EXPECT_FALSE(call("restore_bar", {{"x", 10}}));
  EXPECT_TRUE(bar->log.empty());
}

// A bar the user left across two monitors comes back exactly after a
// panel; a place off every monitor still comes back onto one.
TEST_F(PlacementCommands, RestoreBarStaysOnTheWholeDesktop) {
  struct Case {
    std::vector<Monitor> desktop;
    Monitor current;
    double x, y;
    Log expected;
  };
  const Monitor left{0, 0, 1920, 1080, 1.0}, right{1920, 0, 1920, 1080, 1.0}, low{1920, 0, 1920, 600, 1.0},
      hidpi{3840, 0, 3840, 2160, 2.0}, above{0, -1080, 1920, 1080, 1.0};
  const Case cases[] = {
      {{left, right}, right, 1900, 0, reshaped("1860 64", "1900 0")},
      {{left, right}, left, 1900, 500, reshaped("1860 64", "1900 500")},
      {{left, right}, right, 1980, 1016, reshaped("1860 64", "1980 1016")},
      {{left, right}, right, 5000, 3000, reshaped("1860 64", "1980 1016")},
      {{left, right}, left, -500, -40, reshaped("1860 64", "0 0")},
      {{left, right}, right, 65636, 100, reshaped("1860 64", "1980 100")},
      // The corner under the lower right monitor shows nothing: onto the current monitor.
      {{left, low}, low, 2500, 900, reshaped("1860 64", "1980 536")},
      {{left, low}, left, 1800, 900, reshaped("1860 64", "1800 900")},
      // Logical pixels: the scaled monitor is 1920 logical wide.
      {{left, hidpi}, hidpi, 1900, 10, reshaped("1860 64", "1900 10")},
      {{above, left}, left, 100, -700, reshaped("1860 64", "60 -700")},
  };
  for (const auto& c : cases) {
    bar->log.clear();
    bar->monitors = c.desktop;
    bar->monitor = c.current;
    EXPECT_EQ(call("restore_bar", {{"x", c.x}, {"y", c.y}}).value(), Json(nullptr));
    EXPECT_EQ(bar->log, as_bar(c.expected)) << c.x << ", " << c.y;
  }
}

TEST_F(PlacementCommands, BarHeightKeepsThePlaceAndClampsToTheMonitor) {
  bar->monitor = Monitor{0, 0, 3840, 2160, 2.0};
  bar->x = 300;
  bar->y = 20;
  struct Case {
    double height;
    std::string size;
  };
  for (const auto& c : {Case{400, "1860 400"}, Case{64, "1860 64"}, Case{10, "1860 64"}, Case{1e308, "1860 1080"}}) {
    bar->log.clear();
    bar->height = 64;
    EXPECT_EQ(call("set_bar_height", {{"height", c.height}, {"up", false}}).value(), Json(nullptr));
    EXPECT_EQ(bar->log, reshaped(c.size, "300 20")) << c.height;
  }
  bar->monitor.reset();
  bar->log.clear();
  EXPECT_EQ(call("set_bar_height", {{"height", 400}, {"up", false}}).value(), Json(nullptr));
  EXPECT_EQ(bar->log, reshaped("1340 64", "300 20"));
  EXPECT_FALSE(call("set_bar_height", {{"height", 400}}));
}

TEST_F(PlacementCommands, BarHeightUpwardsKeepsTheBarsBottomEdge) {
  // A bar docked at the bottom of a 1080 px monitor: its list opens above it
  // and closing the list puts the bar back exactly where it was.
  bar->monitor = Monitor{0, 0, 1920, 1080, 1.0};
  bar->x = 0;
  bar->y = 1016;
  bar->height = 64;
  EXPECT_EQ(call("set_bar_height", {{"height", 400}, {"up", true}}).value(), Json(nullptr));
  EXPECT_EQ(bar->log, reshaped("1860 400", "0 680"));
  bar->log.clear();
  EXPECT_EQ(call("set_bar_height", {{"height", 300}, {"up", true}}).value(), Json(nullptr));
  EXPECT_EQ(bar->log, reshaped("1860 300", "0 780"));
  bar->log.clear();
  EXPECT_EQ(call("set_bar_height", {{"height", 64}, {"up", true}}).value(), Json(nullptr));
  EXPECT_EQ(bar->log, reshaped("1860 64", "0 1016"));
}

TEST_F(PlacementCommands, CommandsWithoutACallingWindowAreRefused) {
  std::optional<Answer> answer;
  d.dispatch("set_ui_mode", {{"mode", "bar"}}, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
  ASSERT_FALSE(answer.value());
  EXPECT_EQ(code_name(answer->error().code), "no_window");
}

TEST_F(PlacementCommands, PositionRoundTripsThroughTheFile) {
  EXPECT_EQ(call("get_bar_position").value().dump(), R"({"x":0.0,"y":0.0})");
  EXPECT_EQ(call("set_bar_position", {{"x", 120}, {"y", 35}}).value(), Json(nullptr));
  EXPECT_EQ(stored(), "120 35");
  EXPECT_EQ(call("get_bar_position").value().dump(), R"({"x":120.0,"y":35.0})");
  EXPECT_EQ(call("set_bar_position", {{"x", 120.5}, {"y", -3.25}}).value(), Json(nullptr));
  EXPECT_EQ(stored(), "120.5 -3.25");
  EXPECT_EQ(call("get_bar_position").value().dump(), R"({"x":120.5,"y":-3.25})");
  EXPECT_TRUE(bar->log.empty()) << "storing the position does not move the window";
}

// The end of a drag stores where the caller's window is, in logical pixels,
// with the bar's own top below a list that hangs above it.
TEST_F(PlacementCommands, TheEndOfADragStoresTheBarsPlaceFromTheWindow) {
  bar->monitor->scale = 2.0;
  bar->x = 120;
  bar->y = 35;
  EXPECT_EQ(call("store_bar_position", {{"offset", 0}}).value().dump(), R"({"x":120.0,"y":35.0})");
  EXPECT_EQ(stored(), "120 35");
  EXPECT_EQ(call("store_bar_position", {{"offset", 144}}).value().dump(), R"({"x":120.0,"y":179.0})");
  EXPECT_EQ(stored(), "120 179");
  EXPECT_TRUE(bar->log.empty()) << "storing the place does not move the window";

  for (double offset : {-1.0, std::numeric_limits<double>::infinity()}) {
    auto refused = call("store_bar_position", {{"offset", offset}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::BadArgument);
  }
  // A window whose place cannot be read stores nothing.
  bar->monitor->scale = 0;
  auto unreadable = call("store_bar_position", {{"offset", 0}});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().code, ErrorCode::WindowSystem);
  EXPECT_EQ(stored(), "120 179");
  std::optional<Answer> answer;
  d.dispatch("store_bar_position", {{"offset", 0}}, Context{app, nullptr}, [&](Answer r) { answer = std::move(r); });
  EXPECT_EQ(answer->error().code, ErrorCode::NoWindow);

  // With the desktop's text larger, the page's pixels are larger too.
  bar->monitor->scale = 1.0;
  Dispatcher scaled;
  register_placement_commands(scaled, [] { return 1.5; });
  answer.reset();
  scaled.dispatch("store_bar_position", {{"offset", 100}}, Context{app, bar}, [&](Answer r) { answer = std::move(r); });
  EXPECT_EQ(answer->value().dump(), R"({"x":120.0,"y":185.0})");
}

TEST_F(PlacementCommands, UnreadableFilesReadAsOrigin) {
  const std::string cases[] = {
      std::string("10 20\xff", 6),                  // not UTF-8
      std::string("\0\x01 1 2 3 \x7f", 10),         // control bytes and three numbers
      std::string(100000, '9'),                     // one enormous number
      "inf nan",
  };
  for (const auto& content : cases) {
    store(content);
    EXPECT_EQ(call("get_bar_position").value().dump(), R"({"x":0.0,"y":0.0})");
  }
  // A directory or a FIFO in the file's place: no error, and no hang.
  std::filesystem::remove(config.path() / "org.pellix.Toolbar/bar_pos.txt");
  ASSERT_EQ(::mkfifo((config.path() / "org.pellix.Toolbar/bar_pos.txt").c_str(), 0600), 0);
  EXPECT_EQ(call("get_bar_position").value().dump(), R"({"x":0.0,"y":0.0})");
  std::filesystem::remove(config.path() / "org.pellix.Toolbar/bar_pos.txt");
  std::filesystem::create_directory(config.path() / "org.pellix.Toolbar/bar_pos.txt");
  EXPECT_EQ(call("get_bar_position").value().dump(), R"({"x":0.0,"y":0.0})");
  EXPECT_EQ(call("set_ui_mode", {{"mode", "bar"}}).value(), Json(nullptr));
  EXPECT_EQ(bar->log, as_bar(reshaped("1860 64", "0 0")));
}

TEST_F(PlacementCommands, WritingCreatesTheDirectoryWithUmaskedPermissions) {
  app.config = (config.path() / "a/b/org.pellix.Toolbar").string();
  mode_t old = ::umask(022);
  auto answer = call("set_bar_position", {{"x", 1}, {"y", 2}});
  ::umask(old);
  ASSERT_TRUE(answer) << answer.error();
  struct stat info {};
  ASSERT_EQ(::stat((config.path() / "a/b/org.pellix.Toolbar").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(config.read("a/b/org.pellix.Toolbar/bar_pos.txt"), "1 2");
  // Writing replaces, never appends.
  ASSERT_TRUE(call("set_bar_position", {{"x", 3}, {"y", 4}}));
  EXPECT_EQ(config.read("a/b/org.pellix.Toolbar/bar_pos.txt"), "3 4");
}

TEST_F(PlacementCommands, WriteFailuresAreReported) {
  app.config.reset();
  auto unknown = call("set_bar_position", {{"x", 1}, {"y", 2}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), (Failure{ErrorCode::Io, "config dir: unknown path"}));
  EXPECT_EQ(call("get_bar_position").value().dump(), R"({"x":0.0,"y":0.0})");

  // A file where the directory should be.
  config.write("blocker", "x");
  app.config = (config.path() / "blocker/org.pellix.Toolbar").string();
  auto blocked = call("set_bar_position", {{"x", 1}, {"y", 2}});
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().message.empty());

  // A directory where the file should be.
  app.config = (config.path() / "org.pellix.Toolbar").string();
  std::filesystem::create_directories(config.path() / "org.pellix.Toolbar/bar_pos.txt");
  auto is_dir = call("set_bar_position", {{"x", 1}, {"y", 2}});
  ASSERT_FALSE(is_dir);
  EXPECT_EQ(is_dir.error(), (Failure{ErrorCode::Io, "Is a directory"}));
}

// Whatever sits under the file's name, reading and writing answer at once
// (a hang shows as a missing answer) and nothing outside the file changes.
TEST_F(PlacementCommands, SpecialFilesUnderTheNameAnswerAtOnce) {
  const auto dir = config.path() / "org.pellix.Toolbar";
  const auto file = dir / "bar_pos.txt";
  config.write("outside.txt", "keep me");
  struct Case {
    const char* what;
    std::function<void()> make;
    bool writable;
  };
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, true},
      {"directory", [&] { std::filesystem::create_directory(file); }, false},
      {"symlink to a file of the user", [&] { std::filesystem::create_symlink(config.path() / "outside.txt", file); },
       true},
      {"symlink to /dev/full", [&] { std::filesystem::create_symlink("/dev/full", file); }, true},
      {"symlink to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); }, true},
      {"dangling symlink", [&] { std::filesystem::create_symlink(dir / "nowhere/at/all", file); }, true},
      // A valid position followed by a gigabyte of nothing (sparse, so cheap
      // to make): not a position, and not read through.
      {"huge", [&] {
         config.write("org.pellix.Toolbar/bar_pos.txt", "10 20 ");
         ASSERT_EQ(::truncate(file.c_str(), 1L << 30), 0);
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    std::filesystem::create_directories(dir);
    c.make();
    auto read = std::async(std::launch::async, [&] { return call("get_bar_position"); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "reading hangs";
    EXPECT_EQ(read.get().value().dump(), R"({"x":0.0,"y":0.0})");
    auto write = std::async(std::launch::async, [&] { return call("set_bar_position", {{"x", 7}, {"y", 8}}); });
    ASSERT_EQ(write.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "writing hangs";
    EXPECT_EQ(static_cast<bool>(write.get()), c.writable);
    if (c.writable) {
      EXPECT_FALSE(std::filesystem::is_symlink(file));
      EXPECT_EQ(stored(), "7 8");
    }
    EXPECT_EQ(config.read("outside.txt"), "keep me");
    // No temporary file is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);
  }
}

// A reader (the next start, another command) sees the old position or the
// new one, never an empty or partial file, however the writes interleave.
TEST_F(PlacementCommands, ReadersNeverSeeAPartialPosition) {
  ASSERT_TRUE(call("set_bar_position", {{"x", 1}, {"y", 1}}));
  std::atomic<bool> writing{true};
  std::atomic<int> bad{0}, reads{0};
  std::thread reader([&] {
    while (writing) {
      placement::Point p = read_bar_position(app);
      ++reads;
      // Every write stores (n, n) with n >= 1.
      if (p.x < 1 || p.x != p.y) ++bad;
    }
  });
  for (int n = 1; n <= 3000; ++n) {
    double v = n * 1000.25;
    ASSERT_TRUE(write_bar_position(app, {v, v}));
  }
  writing = false;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(bad.load(), 0) << "of " << reads.load() << " reads";
}

TEST_F(PlacementCommands, FailedWritesKeepTheOldPositionAndLeaveNoTemporaryFile) {
  ASSERT_TRUE(call("set_bar_position", {{"x", 5}, {"y", 6}}));
  const auto dir = config.path() / "org.pellix.Toolbar";
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::access(dir.c_str(), W_OK) == 0) GTEST_SKIP() << "running as root: permissions are not enforced";
  auto answer = call("set_bar_position", {{"x", 7}, {"y", 8}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message, "Permission denied");
  EXPECT_EQ(stored(), "5 6");
}

// A run killed in the middle of a write leaves its temporary file; the
// next start removes those of processes that are gone, and nothing else.
TEST_F(PlacementCommands, StaleTemporaryFilesOfDeadWritersAreRemoved) {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  const auto dir = config.path() / "org.pellix.Toolbar";
  const std::vector<std::string> stale = {".bar_pos.txt." + dead + ".0.tmp", ".bar_pos.txt." + dead + ".17.tmp",
                                          ".shortcut.txt." + dead + ".3.tmp"};
  const std::vector<std::string> kept = {".bar_pos.txt." + alive + ".0.tmp",  // a write under way
                                         "bar_pos.txt", ".bar_pos.txt." + dead + ".x.tmp", ".." + dead + ".1.tmp",
                                         "bar_pos.txt." + dead + ".1.tmp", ".bar_pos.txt." + dead + ".1.tmp~",
                                         ".bar_pos.txt.99999999999.1.tmp"};
  for (const auto& name : stale) config.write("org.pellix.Toolbar/" + name, "12 34");
  for (const auto& name : kept) config.write("org.pellix.Toolbar/" + name, "12 34");
  std::filesystem::create_directory(dir / (".x." + dead + ".2.tmp"));
  EXPECT_EQ(remove_stale_temporaries(dir.string()), static_cast<int>(stale.size()));
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / (".x." + dead + ".2.tmp")));
  EXPECT_EQ(remove_stale_temporaries((dir / "missing").string()), 0);
}

} // namespace

TEST_F(PlacementCommands, TheBarGrowsWithTheDesktopsTextScaling) {
  // A bar left at the bottom of a 1080 px monitor stays whole on it at any
  // scaling; the page's list height is in the page's pixels, which the
  // scaling enlarges. Out-of-range scalings are clamped to 1 .. 1.5.
  struct Case {
    double scale;
    std::string bar_size, bar_position, list_size, settings_size;
  };
  for (const auto& c : {Case{1.0, "1860 64", "0 1016", "1860 200", "720 840"},
                        Case{1.5, "1860 96", "0 984", "1860 300", "1080 1056"},
                        Case{1.25, "1860 80", "0 1000", "1860 250", "900 1050"},
                        Case{0.5, "1860 64", "0 1016", "1860 200", "720 840"},
                        Case{4.0, "1860 96", "0 984", "1860 300", "1080 1056"},
                        Case{std::nan(""), "1860 64", "0 1016", "1860 200", "720 840"}}) {
    text_scale = c.scale;
    bar->monitor = Monitor{0, 0, 1920, 1080, 1.0};
    store("0 5000");
    bar->log.clear();
    EXPECT_EQ(call("set_ui_mode", {{"mode", "bar"}}).value(), Json(nullptr));
    EXPECT_NE(std::find(bar->log.begin(), bar->log.end(), "size " + c.bar_size), bar->log.end()) << c.scale;
    EXPECT_NE(std::find(bar->log.begin(), bar->log.end(), "position " + c.bar_position), bar->log.end()) << c.scale;
    bar->log.clear();
    bar->x = 0;
    bar->y = 0;
    EXPECT_EQ(call("set_bar_height", {{"height", 200}, {"up", false}}).value(), Json(nullptr));
    EXPECT_EQ(bar->log, reshaped(c.list_size, "0 0")) << c.scale;
    bar->log.clear();
    EXPECT_EQ(call("set_ui_mode", {{"mode", "settings"}}).value(), Json(nullptr));
    EXPECT_NE(std::find(bar->log.begin(), bar->log.end(), "size " + c.settings_size), bar->log.end()) << c.scale;
  }
}

