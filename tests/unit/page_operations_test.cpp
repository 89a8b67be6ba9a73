/*
 * Checks which operations a page may ask for, how their JSON arguments are decoded, and what comes
 * back. The fixture's tests send an operation name and a message through run(), which calls
 * run_page_operation on behalf of the window "main". Answers arrive as a Result, while side
 * effects are read from the fake window's log or the fake opener's list. The permission test needs
 * no fixture and asks page_may directly.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "shell/page_operations.h"

using namespace pellix;
using namespace pellix::shell;
using namespace pellix::testing;

namespace {

class FakePageWindow : public BasicFakeWindow<PageWindow> {
public:
  using BasicFakeWindow::BasicFakeWindow;
  bool is_visible() const override { return visible; }
  // Fixed, because the position limits below are computed from it: a desktop of 3840 x 1080 less
  // 1400 x 64 leaves 0..2440 by 0..1016 for the top-left corner.
  std::pair<int, int> view_size() const override { return {1400, 64}; }
  bool global_pointer() const override { return global; }
  bool global = true;
  std::optional<Rect> desktop_area() const override { return area; }
  // Two 1920x1080 monitors side by side.
  std::optional<Rect> area = Rect{0, 0, 3840, 1080};
};

class PageApp : public FakeApp {
public:
  // The pointer is borrowed from the map, which keeps ownership; an unknown label gives null,
  // which the operation must turn into an error.
  Window* window(const std::string& label) override {
    auto it = pages.find(label);
    return it == pages.end() ? nullptr : it->second.get();
  }
  std::map<std::string, std::unique_ptr<FakePageWindow>> pages;
};

// GoogleTest builds a new fixture for each test, so positions, logs and opened addresses never
// carry over from one to the next.
struct PageOperations : ::testing::Test {
  PageOperations() {
    config.product_name = "Pellix Toolbar";
    config.version = "1.0.0";
    config.identifier = "org.pellix.Toolbar";
    for (const char* label : {"main", "splash"}) app.pages[label] = std::make_unique<FakePageWindow>(label);
  }
  // The caller is "main" whatever the message says; a "label" in the message changes only the
  // target. The constructor must have created "main", since its pointer is dereferenced here.
  Result<Json> run(const std::string& op, Json message = Json::object()) {
    return run_page_operation(op, message, app, config, *app.pages["main"]);
  }
  PageApp app;
  AppConfig config;
};

} // namespace

TEST(PagePermissions, PagesGetExactlyTheirSet) {
  for (const char* allowed : {"invoke", "window.outer_position", "window.scale_factor", "window.set_position",
                              "window.is_always_on_top", "window.is_visible", "window.inner_size",
                              "window.global_pointer", "app.name",
                              "app.version", "app.identifier", "opener.open_url"})
    EXPECT_TRUE(page_may(allowed)) << allowed;
  // Once listed, never implemented: a page may not call them either.
  for (const char* refused : {"window.set_always_on_top", "window.minimize", "window.close", "window.center",
                              "window.start_dragging", "tray.set_tooltip", "resources.close", "path.join"})
    EXPECT_FALSE(page_may(refused)) << refused;
  // The near misses show that a name has to match whole and in its exact case: "Invoke", "invoke "
  // with a trailing space and the bare prefix "window." are all refused.
  for (const char* refused : {"window.set_size", "window.show", "window.hide", "window.set_focus",
                              "window.set_resizable", "window.set_decorations", "window.set_skip_taskbar",
                              "window.create", "webview.create", "webview.set_size", "Invoke", "invoke ", "",
                              "window.", "opener.open_path", "fs.read_file", "shell.execute"})
    EXPECT_FALSE(page_may(refused)) << refused;
}

TEST_F(PageOperations, EveryPermittedOperationIsImplemented) {
  // One message carries the arguments of all the operations, so the loop can run whatever the
  // table lists; keys an operation does not use must not make it fail. A new operation with
  // another required argument needs it added here.
  Json message = {{"x", 1}, {"y", 2}, {"url", "https://example.org/"}};
  for (const auto& op : page_operations()) {
    auto answer = run(std::string(op.name), message);
    EXPECT_TRUE(answer) << op.name << ": " << answer.error();
  }
}

TEST_F(PageOperations, Answers) {
  auto& bar = *app.pages["main"];
  bar.x = 40;
  bar.y = 900;
  bar.visible = true;
  bar.on_top = false;
  EXPECT_EQ(run("window.outer_position").value(), (Json{{"x", 40}, {"y", 900}}));
  EXPECT_EQ(run("window.scale_factor").value(), Json(1.0));
  EXPECT_EQ(run("window.is_always_on_top").value(), Json(false));
  EXPECT_EQ(run("window.is_visible").value(), Json(true));
  EXPECT_EQ(run("window.inner_size").value(), (Json{{"width", 1400}, {"height", 64}}));
  EXPECT_EQ(run("window.global_pointer").value(), Json(true));
  // Flipped between two requests to show that the answer follows the window's current state.
  bar.global = false;
  EXPECT_EQ(run("window.global_pointer").value(), Json(false));
  EXPECT_EQ(run("app.name").value(), Json("Pellix Toolbar"));
  EXPECT_EQ(run("app.version").value(), Json("1.0.0"));
  EXPECT_EQ(run("app.identifier").value(), Json("org.pellix.Toolbar"));
}

TEST_F(PageOperations, ArgumentsAreDecodedLikeCommands) {
  auto& bar = *app.pages["main"];
  // Both numbers lie within the desktop's limits, so they reach the window unchanged, fraction
  // included.
  EXPECT_EQ(run("window.set_position", {{"x", 10.5}, {"y", 3}}).value(), Json(nullptr));
  EXPECT_EQ(bar.log, (std::vector<std::string>{"position 10.5 3"}));
  struct Case {
    Json message;
    const char* error_part;
  };
  // An absent key and an explicit null both count as missing, while a string or a boolean is
  // invalid and is not converted to a number. 1e308 * 10 overflows to infinity, which has the
  // right type but is still refused.
  const Case refused[] = {
      {{{"y", 1}}, "« x » manquant"},
      {{{"x", "1"}, {"y", 1}}, "« x » invalide"},
      {{{"x", 1}, {"y", nullptr}}, "« y » manquant"},
      {{{"x", 1}, {"y", true}}, "« y » invalide"},
      {{{"x", 1e308 * 10}, {"y", 1}}, "non finie"},
  };
  for (const auto& c : refused) {
    auto answer = run("window.set_position", c.message);
    ASSERT_FALSE(answer) << c.message.dump();
    EXPECT_NE(answer.error().find(c.error_part), std::string::npos) << answer.error();
  }
  // The single entry is the accepted move at the top of the test.
  EXPECT_EQ(bar.log.size(), 1u) << "a refused request moves nothing";
  EXPECT_FALSE(run("opener.open_url", {{"url", 7}}));
  EXPECT_TRUE(app.opener_.opened.empty());
}

TEST_F(PageOperations, PositionsStayOnTheMonitors) {
  auto& bar = *app.pages["main"];
  struct Case {
    double x, y;
    const char* moved;
  };
  const Case cases[] = {
      {100, 200, "position 100 200"},
      {3000, 500, "position 2440 500"},     // the window's right edge at the desktop's
      {65636, 100, "position 2440 100"},    // would wrap to 100 at 16 bits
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
  // The right-hand limit would be -100 + 800 - 1400 = -700, left of the desktop itself, so the
  // left edge at -100 wins. Vertically 10 fits within 0..536 and stays.
  bar.log.clear();
  ASSERT_TRUE(run("window.set_position", {{"x", 500}, {"y", 10}}));
  EXPECT_EQ(bar.log, (std::vector<std::string>{"position -100 10"}));
}

TEST_F(PageOperations, LabelNamesAnotherWindowOfOurs) {
  app.pages["splash"]->x = 700;
  EXPECT_EQ(run("window.outer_position", {{"label", "splash"}}).value(), (Json{{"x", 700}, {"y", 0}}));
  EXPECT_EQ(run("window.outer_position", {{"label", "nowhere"}}).error(), "fenêtre introuvable");
  EXPECT_EQ(run("window.hide").error(), "opération non autorisée: window.hide");
}

TEST_F(PageOperations, OpenerGetsTheAddress) {
  // The operation hands the address on and leaves the choice of schemes to the opener, whose error
  // text returns to the page unchanged. The fake records the refused address too, hence two
  // entries at the end.
  EXPECT_TRUE(run("opener.open_url", {{"url", "https://example.org/a"}}));
  app.opener_.error = "schéma non autorisé par l'ouvreur: file";
  EXPECT_EQ(run("opener.open_url", {{"url", "file:///etc/passwd"}}).error(), "schéma non autorisé par l'ouvreur: file");
  EXPECT_EQ(app.opener_.opened, (std::vector<std::string>{"https://example.org/a", "file:///etc/passwd"}));
}
