// session_action against a stand-in for the desktop's services: which
// action each word asks for, and what the page hears back.
#include <gtest/gtest.h>

#include <optional>

#include "answer_fakes.h"
#include "commands/commands.h"
#include "fakes.h"

using namespace pellix;

namespace {

// Sends session_action through a real Dispatcher bound to the fake session, and keeps the answer
// for the test to read. Each test gets a new fixture, so requests and failures set on the fake do
// not carry over.
struct SessionActions : ::testing::Test {
  pellix::testing::FakeApp app;
  pellix::testing::FakeSessionControl session;
  Dispatcher d;
  std::optional<Answer> answer;

  SessionActions() { register_session_commands(d, session); }

  // The old answer is dropped first, so in a loop it cannot pass for the new one. The callback may
  // run after this returns, in which case answer stays empty until then.
  void ask(const Json& args) {
    answer.reset();
    d.dispatch("session_action", args, Context{app, app.window("main")}, [this](Answer r) { answer = std::move(r); });
  }
};

TEST_F(SessionActions, EachWordAsksForItsAction) {
  struct Case {
    const char* word;
    SessionAction action;
  } cases[] = {
      {"lock", SessionAction::Lock},       {"logout", SessionAction::Logout}, {"suspend", SessionAction::Suspend},
      {"reboot", SessionAction::Reboot}, {"poweroff", SessionAction::PowerOff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // The fake's list grows with each request; emptied here, it must equal one action, so "logout"
    // gives {Logout} and not {Lock, Logout}.
    session.asked.clear();
    ask({{"action", c.word}});
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(*answer) << answer->error().message;
    EXPECT_EQ(**answer, Json(nullptr));
    EXPECT_EQ(session.asked, std::vector<SessionAction>{c.action});
  }
}

TEST_F(SessionActions, RefusedOrAbsentServicesGiveTheirCode) {
  for (ErrorCode code : {ErrorCode::SessionRefused, ErrorCode::SessionUnavailable}) {
    session.failure = Failure{code, "non"};
    ask({{"action", "suspend"}});
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().code, code);
  }
  EXPECT_EQ(code_name(ErrorCode::SessionRefused), "session_refused");
  EXPECT_EQ(code_name(ErrorCode::SessionUnavailable), "session_unavailable");
}

// With hold set the fake keeps the request open until session.answer(), so an answer before that
// call would not be the desktop's.
TEST_F(SessionActions, TheAnswerWaitsForTheDesktop) {
  session.hold = true;
  ask({{"action", "poweroff"}});
  EXPECT_FALSE(answer.has_value()) << "answered before the desktop did";
  session.answer();
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(*answer);
}

// Words match exactly: other case, a trailing space, a number or no "action" at all are each a
// BadArgument.
TEST_F(SessionActions, UnknownActionsAreRefusedWithoutAskingTheDesktop) {
  for (const Json& args : {Json{{"action", "hibernate"}}, Json{{"action", ""}}, Json{{"action", "LOCK"}},
                           Json{{"action", "lock "}}, Json{{"action", 1}}, Json::object()}) {
    SCOPED_TRACE(args.dump());
    ask(args);
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().code, ErrorCode::BadArgument);
  }
  // Nothing clears the list in the loop, so this one check covers all six requests.
  EXPECT_TRUE(session.asked.empty());
}

} // namespace
