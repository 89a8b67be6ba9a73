// The desktop's look as the host reads it and hands it to the page, and
// the tray's texts the page sends back.
#include <gtest/gtest.h>

#include "commands/commands.h"
#include "fakes.h"
#include "shell/desktop_look_watch.h"

using namespace pellix;
using namespace pellix::testing;

namespace {

struct StubLook : DesktopLook {
  DesktopLookState state() const override { return look; }
  DesktopLookState look;
};

struct LookCommands : ::testing::Test {
  LookCommands() {
    register_look_commands(d, desktop, [this](const TrayTexts& t) { sent.push_back(t); });
    bar = &app.add_window("main");
  }
  Answer call(const std::string& name, const Json& args = Json::object()) {
    std::optional<Answer> answer;
    d.dispatch(name, args, Context{app, bar}, [&](Answer r) { answer = std::move(r); });
    return answer.value();
  }

  StubLook desktop;
  std::vector<TrayTexts> sent;
  Dispatcher d;
  FakeApp app;
  FakeWindow* bar;
};

TEST_F(LookCommands, DesktopLookAnswersWhatTheDesktopSaysWithTheScalingClamped) {
  desktop.look = {{"de_DE.UTF-8", "de", "C"}, "dark", "Cantarell", 11, 4.0};
  EXPECT_EQ(call("desktop_look").value(),
            (Json{{"languages", {"de_DE.UTF-8", "de", "C"}},
                  {"colorScheme", "dark"},
                  {"font", {{"family", "Cantarell"}, {"size", 11}}},
                  {"textScale", 1.5}}));
  announce_look(app, desktop.look);
  ASSERT_EQ(bar->log.size(), 1u);
  EXPECT_EQ(bar->log[0].rfind(std::string("notify ") + kLookEvent + " ", 0), 0u) << bar->log[0];
}

TEST_F(LookCommands, TrayTextsReachTheTrayOnlyWhenEveryOneIsALabel) {
  ASSERT_EQ(call("set_tray_texts", {{"title", "Pellix Toolbar — suchen"}, {"show", "Anzeigen"}, {"quit", "Beenden"}})
                .value(),
            Json(nullptr));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].title, "Pellix Toolbar — suchen");
  EXPECT_EQ(sent[0].items, (std::vector<std::pair<std::string, std::string>>{{"show", "Anzeigen"}, {"quit", "Beenden"}}));

  struct Case {
    Json args;
    const char* why;
  };
  for (const auto& c : {Case{{{"title", "T"}, {"show", ""}, {"quit", "Q"}}, "empty"},
                        Case{{{"title", "T"}, {"show", "a\nb"}, {"quit", "Q"}}, "control character"},
                        Case{{{"title", std::string(201, 'x')}, {"show", "S"}, {"quit", "Q"}}, "too long"},
                        Case{{{"title", "T"}, {"show", "\xff\xfe"}, {"quit", "Q"}}, "not UTF-8"},
                        Case{{{"title", "T"}, {"show", "S"}}, "missing"},
                        Case{{{"title", "T"}, {"show", 3}, {"quit", "Q"}}, "not a text"}}) {
    auto answer = call("set_tray_texts", c.args);
    ASSERT_FALSE(answer) << c.why;
    EXPECT_EQ(answer.error().code, ErrorCode::BadArgument) << c.why;
  }
  EXPECT_EQ(sent.size(), 1u) << "a refused request changes nothing";
}

TEST(DesktopLookReading, PortalValuesOfTheWrongTypeAreNoPreference) {
  struct Case {
    GVariant* value;
    std::optional<std::string> scheme;
  };
  for (const auto& c : {Case{g_variant_new_uint32(1), "dark"}, Case{g_variant_new_uint32(2), "light"},
                        Case{g_variant_new_uint32(0), std::nullopt}, Case{g_variant_new_uint32(7), std::nullopt},
                        Case{g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(1))), "dark"},
                        Case{g_variant_new_string("dark"), std::nullopt}, Case{g_variant_new_int32(1), std::nullopt},
                        Case{nullptr, std::nullopt}}) {
    VariantPtr held(c.value ? g_variant_ref_sink(c.value) : nullptr);
    EXPECT_EQ(shell::portal_color_scheme(held.get()), c.scheme);
  }
  VariantPtr scale(g_variant_ref_sink(g_variant_new_double(1.25)));
  EXPECT_EQ(shell::portal_text_scale(scale.get()), 1.25);
  VariantPtr wrong(g_variant_ref_sink(g_variant_new_uint32(2)));
  EXPECT_EQ(shell::portal_text_scale(wrong.get()), std::nullopt);
  EXPECT_EQ(shell::portal_string(wrong.get()), std::nullopt);
}

TEST(DesktopLookReading, GtkSettingsAsTheBarFollowsThem) {
  EXPECT_EQ(shell::gtk_color_scheme(true, "Adwaita"), "dark");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Adwaita-dark"), "dark");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Arc-Dark"), "dark");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Adwaita:dark"), "dark");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Adwaita"), "light");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Darkness"), "light");
  EXPECT_EQ(shell::gtk_color_scheme(false, nullptr), "light");

  EXPECT_EQ(shell::xft_dpi_scale(-1), 1.0);
  EXPECT_EQ(shell::xft_dpi_scale(0), 1.0);
  EXPECT_EQ(shell::xft_dpi_scale(96 * 1024), 1.0);
  EXPECT_EQ(shell::xft_dpi_scale(144 * 1024), 1.5);
  for (auto [in, out] : {std::pair{0.5, 1.0}, {1.2, 1.2}, {4.0, 1.5}, {std::nan(""), 1.0}, {-HUGE_VAL, 1.0}})
    EXPECT_EQ(clamp_text_scale(in), out) << in;

  EXPECT_EQ(shell::font_of("Cantarell 11"), (std::pair<std::string, double>{"Cantarell", 11}));
  EXPECT_EQ(shell::font_of("DejaVu Sans Bold 10"), (std::pair<std::string, double>{"DejaVu Sans", 10}));
  EXPECT_EQ(shell::font_of("No Such Font At All 9"), (std::pair<std::string, double>{"No Such Font At All", 9}));
  EXPECT_EQ(shell::font_of(""), (std::pair<std::string, double>{"", 0}));
  EXPECT_EQ(shell::font_of(nullptr), (std::pair<std::string, double>{"", 0}));
}

} // namespace
