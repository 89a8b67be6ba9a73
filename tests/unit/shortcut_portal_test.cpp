// The GlobalShortcuts portal's outcomes, against the stand-in portal of the
// end-to-end tests (tests/e2e/fake_portal.py) on a private session bus of
// this test's own (a Unix socket), with a timeout of a fraction of a second.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "shell/shortcut_portal.h"
#include "private_bus.h"
#include "temp_dir.h"

using namespace pellix;
using pellix::testing::TempDir;
using pellix::testing::Child;
using pellix::testing::environment_with;
using pellix::testing::start_private_bus;
using pellix::testing::turn_for;
using pellix::testing::turn_until;
using pellix::shell::ShortcutPortal;
using namespace std::chrono_literals;

namespace {

constexpr auto kShortTimeout = 300ms;
// How long the "late" portal takes to bind: well past the timeout.
constexpr int kLateMs = 900;

class PortalOutcome : public ::testing::Test {
protected:
  void SetUp() override {
    // A bus that starts nothing on demand: "no portal" is no portal, not
    // the machine's own portal service activated.
    address_ = start_private_bus(dir_, bus_daemon_);
    ASSERT_FALSE(address_.empty()) << "dbus-daemon gave no address";
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(bus_, nullptr) << error->message;
  }

  void TearDown() override {
    portal_.reset();
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    // Let GDBus's worker hand back what the closed connection still held.
    turn_for(20ms);
  }

  // The stand-in portal in `mode` on the private bus.
  void start_portal(const std::string& mode) {
    log_ = dir_.path() / "portal.log";
    std::ofstream(log_).close();
    // The system's Python, which has GLib's bindings.
    fake_.emplace(std::vector<std::string>{"/usr/bin/python3", PELLIX_FAKE_PORTAL, log_.string(), mode, std::to_string(kLateMs)},
                  environment_with("DBUS_SESSION_BUS_ADDRESS", address_), false);
    ASSERT_TRUE(turn_until([this] { return !calls("READY").empty(); })) << "the stand-in portal did not start";
  }

  ShortcutPortal& portal(GDBusConnection* bus) {
    portal_.emplace(bus, [this] { ++presses_; }, [](const std::string&) {}, kShortTimeout);
    return *portal_;
  }

  // The log's entries whose "call" is `name` ("READY" for that line).
  std::vector<Json> calls(const std::string& name) const {
    std::vector<Json> found;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      Json entry = Json::parse(line, nullptr, false);
      if (entry == Json(name) || (entry.is_object() && entry.value("call", "") == name)) found.push_back(entry);
    }
    return found;
  }

  // Presses the bound shortcut as the desktop would (the stand-in's Activated).
  void press() {
    GVariant* answer = g_dbus_connection_call_sync(bus_, "org.freedesktop.portal.Desktop", "/org/pellix/Test",
                                                   "org.pellix.Test", "Activate", nullptr, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(answer, nullptr);
    g_variant_unref(answer);
  }

  TempDir dir_;
  std::optional<Child> bus_daemon_;
  std::optional<Child> fake_;
  std::string address_;
  GDBusConnection* bus_ = nullptr;
  std::filesystem::path log_;
  std::optional<ShortcutPortal> portal_;
  int presses_ = 0;
};

using Answers = std::vector<ShortcutPortal::Outcome>;

std::function<void(const ShortcutPortal::Outcome&)> into(Answers& answers) {
  return [&answers](const ShortcutPortal::Outcome& o) { answers.push_back(o); };
}

TEST_F(PortalOutcome, BoundAndPressedThenReboundInANewSession) {
  start_portal("bind");
  auto& p = portal(bus_);
  Answers answers;
  p.bind("<Control><Alt>space", false, into(answers));
  ASSERT_TRUE(turn_until([&] { return !answers.empty(); }));
  EXPECT_EQ(answers[0].status, "bound");
  EXPECT_EQ(answers[0].trigger, "Ctrl+Alt+Espace");
  auto bind = calls("BindShortcuts");
  ASSERT_EQ(bind.size(), 1u);
  EXPECT_EQ(bind[0]["shortcuts"][0][0], "focus-search");
  EXPECT_EQ(bind[0]["shortcuts"][0][1]["preferred_trigger"], "CTRL+ALT+space");
  std::string first_session = bind[0]["session"].get<std::string>();

  press();
  ASSERT_TRUE(turn_until([&] { return presses_ == 1; }));

  // A new combination: a new session, and the old one closed once bound.
  p.bind("<Super>k", false, into(answers));
  ASSERT_TRUE(turn_until([&] { return answers.size() == 2 && !calls("Close").empty(); }));
  EXPECT_EQ(answers[1].status, "bound");
  EXPECT_EQ(calls("BindShortcuts").back()["shortcuts"][0][1]["preferred_trigger"], "LOGO+k");
  EXPECT_EQ(calls("Close").back()["session"], first_session);
  press();
  ASSERT_TRUE(turn_until([&] { return presses_ == 2; })) << "the new session's press";
}

TEST_F(PortalOutcome, RefusedSilentAndAbsentAnswerOnceEach) {
  struct Case {
    const char* mode;  // nullptr: no portal on the bus
    const char* status;
    bool session_closed;
  };
  for (const Case& c : {Case{"refuse", "refused", true}, Case{"silent", "timeout", true}, Case{nullptr, "absent", false}}) {
    SCOPED_TRACE(c.mode ? c.mode : "no portal");
    if (c.mode) start_portal(c.mode);
    Answers answers;
    portal(bus_).bind("<Control><Alt>space", false, into(answers));
    ASSERT_TRUE(turn_until([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].status, c.status);
    EXPECT_FALSE(answers[0].message.empty());
    EXPECT_FALSE(portal_->busy());
    // A session opened for a bind that did not end bound is closed.
    if (c.session_closed) {
      EXPECT_TRUE(turn_until([&] { return !calls("Close").empty(); }));
    }
    turn_for(2 * kShortTimeout);
    EXPECT_EQ(answers.size(), 1u) << "one answer, even past the timeout";
    fake_.reset();
    turn_until([&] { return false; }, 50ms);
  }
}

TEST_F(PortalOutcome, WithoutABusEveryBindIsAbsent) {
  Answers answers;
  portal(nullptr).bind("<Control><Alt>space", true, into(answers));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, "absent");
}

TEST_F(PortalOutcome, ALateAnswerCountsOnlyWhenKept) {
  for (bool keep_late : {true, false}) {
    SCOPED_TRACE(keep_late ? "kept" : "not kept");
    start_portal("late");
    Answers answers;
    portal(bus_).bind("<Control><Alt>space", keep_late, into(answers));
    ASSERT_TRUE(turn_until([&] { return !answers.empty(); }));
    EXPECT_EQ(answers[0].status, "timeout");
    EXPECT_EQ(portal_->busy(), keep_late) << "a kept bind still waits for the desktop";
    // The stand-in binds after kLateMs.
    ASSERT_TRUE(turn_until([&] { return !calls("BindShortcuts").empty(); }));
    turn_for(std::chrono::milliseconds(kLateMs) + 500ms);
    if (keep_late) {
      ASSERT_EQ(answers.size(), 2u);
      EXPECT_EQ(answers[1].status, "bound");
      EXPECT_EQ(answers[1].trigger, "Ctrl+Alt+Espace");
      EXPECT_TRUE(calls("Close").empty());
      press();
      EXPECT_TRUE(turn_until([&] { return presses_ == 1; }));
    } else {
      EXPECT_EQ(answers.size(), 1u);
      // The late session is of no use: closed.
      EXPECT_TRUE(turn_until([&] { return !calls("Close").empty(); }));
    }
    fake_.reset();
    presses_ = 0;
  }
}

TEST_F(PortalOutcome, ASecondBindWhileTheFirstWaitsIsRefused) {
  start_portal("silent");
  auto& p = portal(bus_);
  Answers first, second;
  p.bind("<Control><Alt>space", false, into(first));
  p.bind("<Super>k", false, into(second));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].status, "refused");
  ASSERT_TRUE(turn_until([&] { return !first.empty(); }));
  EXPECT_EQ(first[0].status, "timeout");
}

} // namespace
