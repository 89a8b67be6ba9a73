// The desktop's look as the host reads it and hands it to the page, and
// the tray's texts the page sends back; the Settings portal as the host
// follows it across a private bus (portal_bus.h).
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/commands.h"
#include "fakes.h"
#include "portal_bus.h"
#include "shell/desktop_look_watch.h"
#include "shell/shortcut_portal.h"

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
  // Relies on the dispatcher answering before dispatch() returns: a command that answered later
  // would leave the optional empty, and value() would throw.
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
  // Fields in order: languages, colour scheme, font family, font size, text scale. The scale of
  // 4.0 lies above the upper bound, so the page gets 1.5; the other values pass unchanged.
  desktop.look = {{"de_DE.UTF-8", "de", "C"}, "dark", "Cantarell", 11, 4.0};
  EXPECT_EQ(call("desktop_look").value(),
            (Json{{"languages", {"de_DE.UTF-8", "de", "C"}},
                  {"colorScheme", "dark"},
                  {"font", {{"family", "Cantarell"}, {"size", 11}}},
                  {"textScale", 1.5}}));
  announce_look(app, desktop.look);
  ASSERT_EQ(bar->log.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
  // event's JSON after the name is left open.
  EXPECT_EQ(bar->log[0].rfind(std::string("notify ") + kLookEvent + " ", 0), 0u) << bar->log[0];
}

// One accepted request, then six refused ones that each break a single rule. The accepted title
// holds a dash outside ASCII, so the label check must let valid UTF-8 through and not just plain
// letters.
TEST_F(LookCommands, TrayTextsReachTheTrayOnlyWhenEveryOneIsALabel) {
  ASSERT_EQ(call("set_tray_texts", {{"title", "Pellix Toolbar — suchen"}, {"show", "Anzeigen"}, {"quit", "Beenden"}})
                .value(),
            Json(nullptr));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].title, "Pellix Toolbar — suchen");
  // The items are compared as an ordered list: show comes first, then quit.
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

// Only an unsigned 1 or 2 expresses a preference. The unknown number 7 counts like 0, and a signed
// 1 is refused because the variant's type must match exactly. Nested variants are unwrapped first:
// 1 inside two wrappers still reads as dark.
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
    // The g_variant_new_* calls return floating references; sinking gives VariantPtr a reference
    // of its own to release. The null case goes around the call, as g_variant_ref_sink needs a
    // real variant.
    VariantPtr held(c.value ? g_variant_ref_sink(c.value) : nullptr);
    EXPECT_EQ(shell::portal_color_scheme(held.get()), c.scheme);
  }
  VariantPtr scale(g_variant_ref_sink(g_variant_new_double(1.25)));
  EXPECT_EQ(shell::portal_text_scale(scale.get()), 1.25);
  // One unsigned integer serves as the wrong type for both readers, the scale wanting a double and
  // the string reader a string.
  VariantPtr wrong(g_variant_ref_sink(g_variant_new_uint32(2)));
  EXPECT_EQ(shell::portal_text_scale(wrong.get()), std::nullopt);
  EXPECT_EQ(shell::portal_string(wrong.get()), std::nullopt);
}

TEST(DesktopLookReading, GtkSettingsAsTheBarFollowsThem) {
  // The flag alone is enough for dark. Without it the theme name decides by its ending, "-dark" in
  // either case or ":dark". "Darkness" merely begins with the word and stays light, as does a null
  // name.
  EXPECT_EQ(shell::gtk_color_scheme(true, "Adwaita"), "dark");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Adwaita-dark"), "dark");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Arc-Dark"), "dark");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Adwaita:dark"), "dark");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Adwaita"), "light");
  EXPECT_EQ(shell::gtk_color_scheme(false, "Darkness"), "light");
  EXPECT_EQ(shell::gtk_color_scheme(false, nullptr), "light");

  // GTK gives the DPI in 1024ths, with -1 for the default. 144 * 1024 is 144 DPI, and 144 / 96
  // gives 1.5. Zero and negative values fall back to 1.0.
  EXPECT_EQ(shell::xft_dpi_scale(-1), 1.0);
  EXPECT_EQ(shell::xft_dpi_scale(0), 1.0);
  EXPECT_EQ(shell::xft_dpi_scale(96 * 1024), 1.0);
  EXPECT_EQ(shell::xft_dpi_scale(144 * 1024), 1.5);
  // The range is 1.0 to 1.5. Not-a-number needs its own care, since comparisons with it are false
  // and a plain min/max may let it through; it becomes 1.0.
  for (auto [in, out] : {std::pair{0.5, 1.0}, {1.2, 1.2}, {4.0, 1.5}, {std::nan(""), 1.0}, {-HUGE_VAL, 1.0}})
    EXPECT_EQ(clamp_text_scale(in), out) << in;

  // The size is split off the end and style words such as Bold are dropped from the family. A
  // family that is not installed keeps its name, so nothing here may substitute a font. Empty and
  // null both give an empty family with size 0.
  EXPECT_EQ(shell::font_of("Cantarell 11"), (std::pair<std::string, double>{"Cantarell", 11}));
  EXPECT_EQ(shell::font_of("DejaVu Sans Bold 10"), (std::pair<std::string, double>{"DejaVu Sans", 10}));
  EXPECT_EQ(shell::font_of("No Such Font At All 9"), (std::pair<std::string, double>{"No Such Font At All", 9}));
  EXPECT_EQ(shell::font_of(""), (std::pair<std::string, double>{"", 0}));
  EXPECT_EQ(shell::font_of(nullptr), (std::pair<std::string, double>{"", 0}));
}

TEST(DesktopLookReading, TextsThatAreNotUtf8TravelWithReplacements) {
  // The lone byte 0xE9 is Latin-1 and invalid as UTF-8. It is replaced by U+FFFD while the text
  // around it survives; null becomes an empty text.
  EXPECT_EQ(shell::valid_text("fr\xe9"), "fr\uFFFD");
  EXPECT_EQ(shell::valid_text("Cantarell"), "Cantarell");
  EXPECT_EQ(shell::valid_text(nullptr), "");
  EXPECT_EQ(shell::font_of("Cantar\xe9ll 11").first, "Cantar\uFFFDll");

  // The locale's languages as GLib reads them from the environment, each
  // variable in turn with a stray byte: the page event is written by the
  // strict writer without a throw.
  const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // Values are copied into strings because a pointer from getenv may go stale once the environment
  // changes. The optional keeps an unset variable apart from an empty one, so the restore at the
  // end can unset it again.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : variables) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  for (const char* hostile : variables) {
    SCOPED_TRACE(hostile);
    // All four are cleared first, so that the single variable set next is the one that decides;
    // otherwise one of higher rank, such as LANGUAGE, would hide it.
    for (const char* name : variables) g_unsetenv(name);
    g_setenv(hostile, "fr_FR.ISO-8859-1@\xe9t\xe9", TRUE);
    // Built after the environment is set, once for each variable. It needs neither a callback nor
    // a bus, because the languages come from the locale alone.
    shell::DesktopLookWatch watch(nullptr);
    auto languages = watch.state().languages;
    ASSERT_FALSE(languages.empty());
    EXPECT_NE(languages[0].find("\uFFFD"), std::string::npos) << languages[0];
    for (const auto& language : languages) EXPECT_TRUE(g_utf8_validate(language.c_str(), -1, nullptr)) << language;
    EXPECT_NO_THROW((void)look_json(watch.state()).dump());
  }
  for (const auto& [name, value] : saved) {
    if (value)
      g_setenv(name.c_str(), value->c_str(), TRUE);
    else
      g_unsetenv(name.c_str());
  }
}

constexpr const char* kAppearanceNs = "org.freedesktop.appearance";
constexpr const char* kInterfaceNs = "org.gnome.desktop.interface";

// The watch on the private bus, and each state it told.
class LookPortal : public PortalBus {
protected:
  // Both clients go before the fixture's own members do. told_ is declared after watch_ and would
  // be destroyed first, leaving the watch's callback with a dead vector.
  void release_clients() override {
    shortcut_.reset();
    watch_.reset();
  }

  shell::DesktopLookWatch& follow() {
    // The callback is in place before follow_portal() starts asking, so no state told from the
    // portal's answers can slip past told_.
    watch_.emplace([this](const DesktopLookState& state) { told_.push_back(state); });
    watch_->follow_portal(bus_);
    return *watch_;
  }

  // The stand-in sends SettingChanged once per value, in order, as given.
  void portal_emits(const char* ns, const char* key, const std::vector<GVariant*>& values) {
    GVariantBuilder array;
    g_variant_builder_init(&array, G_VARIANT_TYPE("av"));
    // The builder takes over each floating value, and g_variant_new then takes over the builder's
    // content, so callers pass fresh variants and release nothing.
    for (GVariant* value : values) g_variant_builder_add(&array, "v", value);
    ask_portal("Emit", g_variant_new("(ssav)", ns, key, &array));
  }

  // The same signal from another program on the bus: to everyone, then to
  // the watch's connection alone.
  void stranger_emits(const char* ns, const char* key, GVariant* value) {
    // A second connection has its own unique name on the bus, and that sender name is what sets it
    // apart from the portal's owner; path, interface and signal name are the same.
    GDBusConnection* stranger = connect();
    ASSERT_NE(stranger, nullptr);
    // The value goes into two messages. Without a sunk reference the first g_variant_new would
    // consume it and the second would use freed memory.
    VariantPtr held(g_variant_ref_sink(value));
    for (const char* to : {static_cast<const char*>(nullptr), g_dbus_connection_get_unique_name(bus_)}) {
      ASSERT_TRUE(g_dbus_connection_emit_signal(stranger, to, "/org/freedesktop/portal/desktop",
                                                "org.freedesktop.portal.Settings", "SettingChanged",
                                                g_variant_new("(ssv)", ns, key, held.get()), nullptr));
    }
    // Emitting only queues the message; the flush sends both out before the caller starts to wait
    // for their effect.
    g_dbus_connection_flush_sync(stranger, nullptr, nullptr);
  }

  bool answered(const char* key) const {
    for (const auto& entry : calls("answered"))
      if (entry["key"] == key) return true;
    return false;
  }

  std::optional<shell::DesktopLookWatch> watch_;
  std::optional<shell::ShortcutPortal> shortcut_;
  std::vector<DesktopLookState> told_;
};

TEST_F(LookPortal, ValuesReadFromTheBusPlainOrWrappedTwice) {
  start_portal("bind", {"scheme=1", "scale=1.25"});
  auto& watch = follow();
  ASSERT_TRUE(turn_until([&] { return watch.state().color_scheme == "dark" && watch.state().text_scale == 1.25; }))
      << "the portal's answers to ReadOne";
  // An older portal's value, wrapped in a second variant, from the portal itself.
  portal_emits(kAppearanceNs, "color-scheme", {g_variant_new_variant(g_variant_new_uint32(2))});
  ASSERT_TRUE(turn_until([&] { return watch.state().color_scheme == "light"; }));
  // Waited for separately, because the state changes at once while telling it may be held back to
  // gather further changes.
  ASSERT_TRUE(turn_until([&] { return !told_.empty() && told_.back().color_scheme == "light"; }));
}

TEST_F(LookPortal, OnlyThePortalsOwnerChangesTheLook) {
  start_portal("bind", {"scheme=2"});
  auto& watch = follow();
  ASSERT_TRUE(turn_until([&] { return answered("color-scheme"); }));
  std::size_t told_before = told_.size();
  // The signal that aborted the bar: a value wrapped twice, from anyone.
  stranger_emits(kAppearanceNs, "color-scheme", g_variant_new_variant(g_variant_new_uint32(1)));
  stranger_emits(kInterfaceNs, "text-scaling-factor", g_variant_new_double(1.5));
  // A signal wrongly accepted would be told within the announce gap; waiting twice that long makes
  // the unchanged count meaningful.
  turn_for(shell::DesktopLookWatch::kAnnounceGap * 2);
  EXPECT_EQ(watch.state().color_scheme, "light");
  EXPECT_EQ(watch.state().text_scale, 1.0);
  EXPECT_EQ(told_.size(), told_before) << "a stranger's signal told the page something";
  // The portal's own change still counts.
  portal_emits(kAppearanceNs, "color-scheme", {g_variant_new_uint32(1)});
  EXPECT_TRUE(turn_until([&] { return watch.state().color_scheme == "dark"; }));
}

TEST_F(LookPortal, AnAnswerAskedBeforeAChangeSignalDoesNotUndoIt) {
  // The portal answers each read 800 ms late, with the value it had when
  // asked (light); the desktop turns dark meanwhile.
  start_portal("bind", {"scheme=2", "read-delay=800"});
  auto& watch = follow();
  // The read must have reached the portal before the change is sent, or its answer would already
  // carry the new value and the test would prove nothing.
  ASSERT_TRUE(turn_until([&] { return !calls("ReadOne").empty(); }));
  portal_emits(kAppearanceNs, "color-scheme", {g_variant_new_uint32(1)});
  ASSERT_TRUE(turn_until([&] { return watch.state().color_scheme == "dark"; }));
  ASSERT_TRUE(turn_until([&] { return answered("color-scheme"); }));
  // The stale answer has just been sent; this gives the watch time to receive it and, if it
  // wrongly took it, to tell it.
  turn_for(shell::DesktopLookWatch::kAnnounceGap * 2);
  EXPECT_EQ(watch.state().color_scheme, "dark") << "the older answer won";
  ASSERT_FALSE(told_.empty());
  EXPECT_EQ(told_.back().color_scheme, "dark");
}

TEST_F(LookPortal, AStormOfChangesIsToldAFewTimesEndingWithTheLast) {
  start_portal("bind", {"scale=1.0"});
  auto& watch = follow();
  ASSERT_TRUE(turn_until([&] { return answered("text-scaling-factor"); }));
  // Lets the announcement of the first read pass, so that told_before leaves it out of the count.
  turn_for(shell::DesktopLookWatch::kAnnounceGap * 2);
  std::size_t told_before = told_.size();
  std::vector<GVariant*> scales;
  // Cycles through 1.1, 1.2, 1.3 and 1.4, so each value differs from the one before and none is
  // clamped. The last of the 199 is 1.3 (198 % 4 is 2), which makes the closing 1.25 a change too.
  for (int i = 0; i < 199; ++i) scales.push_back(g_variant_new_double(1.1 + 0.1 * (i % 4)));
  scales.push_back(g_variant_new_double(1.25));
  portal_emits(kInterfaceNs, "text-scaling-factor", scales);
  ASSERT_TRUE(turn_until([&] { return told_.size() > told_before && told_.back().text_scale == 1.25; }))
      << "the last change told";
  // Further waiting brings out late announcements, which would raise the count or replace the last
  // value.
  turn_for(shell::DesktopLookWatch::kAnnounceGap * 3);
  EXPECT_EQ(watch.state().text_scale, 1.25);
  EXPECT_EQ(told_.back().text_scale, 1.25);
  EXPECT_LE(told_.size() - told_before, 3u) << "200 changes, each told";
}

TEST_F(LookPortal, WhoWeAreIsToldBeforeAnyPortalCall) {
  // The look is read at start, the shortcut bound just after, on the same
  // connection; the stand-in, as the desktop's portal, refuses a
  // registration that comes after another call.
  start_portal("bind", {"scheme=1"});
  // The order matters: the watch sends its reads first, so registration has to happen on its path
  // already and not only when the shortcut is bound.
  auto& watch = follow();
  shortcut_.emplace(bus_, [] {}, [](const std::string&) {});
  std::optional<shell::ShortcutPortal::Outcome> bound;
  shortcut_->bind("<Control><Alt>space", false, [&](const shell::ShortcutPortal::Outcome& o) { bound = o; });
  ASSERT_TRUE(turn_until([&] { return bound && watch.state().color_scheme == "dark"; }));
  EXPECT_EQ(bound->status, "bound");
  auto log = calls();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], (Json{{"call", "Register"}, {"app_id", "org.pellix.Toolbar"}, {"options", Json::object()}}));
  // Two clients share the connection, yet it is registered once.
  EXPECT_EQ(calls("Register").size(), 1u);
}

} // namespace
