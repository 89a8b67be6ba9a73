// The GlobalShortcuts portal's outcomes, against the stand-in portal on a
// private session bus (portal_bus.h), with a timeout of a fraction of a second.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "portal_bus.h"
#include "shell/shortcut_portal.h"

using namespace pellix;
using namespace pellix::testing;
using pellix::shell::ShortcutPortal;
using namespace std::chrono_literals;

namespace {

constexpr auto kShortTimeout = 300ms;
// How long the "late" portal takes to bind: well past the timeout.
constexpr int kLateMs = 900;

class PortalOutcome : public PortalBus {
protected:
  // Ends the client when the base fixture asks for it; the client was built with the bus pointer
  // and a callback capturing this fixture.
  void release_clients() override { portal_.reset(); }

  // Hides the base version so that each mode is started with the delay, "900", as its extra
  // argument.
  void start_portal(const std::string& mode) { PortalBus::start_portal(mode, {std::to_string(kLateMs)}); }

  // emplace destroys the previous client before it builds the next, so each case of a loop starts
  // with no bind in progress.
  ShortcutPortal& portal(GDBusConnection* bus) {
    portal_.emplace(bus, [this] { ++presses_; }, [](const std::string&) {}, kShortTimeout);
    return *portal_;
  }

  // Presses the bound shortcut as the desktop would (the stand-in's Activated).
  void press() { ask_portal("Activate", nullptr); }

  std::optional<ShortcutPortal> portal_;
  // Belongs to the fixture, not to the client: portal() does not reset it, so a loop that counts
  // presses sets it back to 0 itself.
  int presses_ = 0;
};

using Answers = std::vector<ShortcutPortal::Outcome>;

// The callback keeps a reference, so the vector must outlive any answer the bind can still give.
// Appending, not overwriting, makes a second answer visible.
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
  // The portal has its own notation: modifiers in capitals joined by +, with the key name kept.
  // <Super> becomes LOGO further down.
  EXPECT_EQ(bind[0]["shortcuts"][0][1]["preferred_trigger"], "CTRL+ALT+space");
  std::string first_session = bind[0]["session"].get<std::string>();

  press();
  ASSERT_TRUE(turn_until([&] { return presses_ == 1; }));

  // A new combination: a new session, and the old one closed once bound.
  p.bind("<Super>k", false, into(answers));
  // The answer and the Close call are separate events, so waiting for the answer alone could read
  // the list of Close calls too early.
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
    // Twice the timeout is 600 ms: a timer left running after a refusal would fire in that time
    // and add a second answer.
    turn_for(2 * kShortTimeout);
    EXPECT_EQ(answers.size(), 1u) << "one answer, even past the timeout";
    fake_.reset();
    turn_until([&] { return false; }, 50ms);
  }
}

TEST_F(PortalOutcome, WithoutABusEveryBindIsAbsent) {
  Answers answers;
  portal(nullptr).bind("<Control><Alt>space", true, into(answers));
  // No turn of the loop comes before this check: without a bus the answer must be given inside
  // bind() itself.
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
    // 900 + 500 = 1400 ms counted from the recorded call, enough for the late answer to arrive, or
    // to be seen not to.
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
  // The refusal comes during the second bind() call, and must leave the first bind waiting for its
  // own timeout.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].status, "refused");
  ASSERT_TRUE(turn_until([&] { return !first.empty(); }));
  EXPECT_EQ(first[0].status, "timeout");
}

} // namespace
