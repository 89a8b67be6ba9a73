// The session's actions through D-Bus against the end-to-end tests'
// stand-in logind and screensaver (tests/e2e/session_stub.py), on a private
// bus of this test's own that stands for both the system and the session
// bus, with a time limit of a fraction of a second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "core/glib_ptr.h"
#include "private_bus.h"
#include "shell/session_dbus.h"
#include "temp_dir.h"

using namespace pellix;
using namespace std::chrono_literals;
using pellix::shell::DbusSessionControl;
using pellix::testing::Child;
using pellix::testing::TempDir;

namespace {

constexpr auto kServiceTimeout = 300ms;
// How long the slow stand-in takes to accept: well past the time limit.
constexpr int kAuthorisationMs = 900;

// An environment variable set for the test's length, then put back.
class ScopedVariable {
public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

class SessionServices : public ::testing::Test {
protected:
  void SetUp() override {
    address_ = pellix::testing::start_private_bus(dir_, daemon_);
    ASSERT_FALSE(address_.empty()) << "dbus-daemon gave no address";
    system_address_.emplace("DBUS_SYSTEM_BUS_ADDRESS", address_);
    session_address_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    // The buses GIO hands the control; held by the test, and told not to
    // end the test program when the bus goes away at the test's end.
    for (auto [type, held] : {std::pair{G_BUS_TYPE_SYSTEM, &system_}, std::pair{G_BUS_TYPE_SESSION, &session_}}) {
      GErrorOut error;
      *held = take_ref(g_bus_get_sync(type, nullptr, error.out()));
      ASSERT_TRUE(*held) << error.message();
      g_dbus_connection_set_exit_on_close(held->get(), FALSE);
    }
  }

  void TearDown() override {
    stubs_.clear();
    for (auto* held : {&system_, &session_})
      if (*held) g_dbus_connection_close_sync(held->get(), nullptr, nullptr);
    system_.reset();
    session_.reset();
    // Let GDBus's worker hand back what the closed connections still held.
    pellix::testing::turn_for(50ms);
  }

  // A stand-in `kind` ("login1" or "screensaver") in `mode` on the bus; its log.
  std::filesystem::path start(const std::string& kind, const std::string& mode) {
    auto log = dir_.path() / (kind + ".log");
    std::ofstream(log).close();
    stubs_.emplace_back(std::vector<std::string>{"/usr/bin/python3", PELLIX_SESSION_STUB, log.string(), kind, mode,
                                                 std::to_string(kAuthorisationMs)},
                        pellix::testing::environment_with("DBUS_SESSION_BUS_ADDRESS", address_), false);
    EXPECT_TRUE(pellix::testing::turn_until([&] { return !lines(log).empty() && lines(log)[0] == "READY"; }))
        << kind << " did not start";
    return log;
  }

  static std::vector<std::string> lines(const std::filesystem::path& log) {
    std::vector<std::string> found;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
  }

  TempDir dir_;
  std::optional<Child> daemon_;
  std::string address_;
  std::optional<ScopedVariable> system_address_;
  std::optional<ScopedVariable> session_address_;
  RefPtr<GDBusConnection> system_;
  RefPtr<GDBusConnection> session_;
  std::list<Child> stubs_;
};

using Outcome = std::optional<std::expected<void, Failure>>;

TEST_F(SessionServices, LogindIsWaitedForWhileTheUserAuthorises) {
  auto log = start("login1", "slow");
  DbusSessionControl control(kServiceTimeout);
  for (SessionAction action : {SessionAction::Reboot, SessionAction::PowerOff, SessionAction::Suspend}) {
    Outcome outcome;
    control.request(action, [&](std::expected<void, Failure> done) { outcome = std::move(done); });
    // Past the time limit the dialog may still be open: nothing is said yet.
    pellix::testing::turn_for(kServiceTimeout + 200ms);
    EXPECT_FALSE(outcome.has_value()) << "answered before logind did: " << outcome->error().message;
    ASSERT_TRUE(pellix::testing::turn_until([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome) << outcome->error().message;
  }
  EXPECT_EQ(lines(log), (std::vector<std::string>{"READY", "Reboot true", "PowerOff true", "Suspend true"}));
}

TEST_F(SessionServices, ASessionServiceThatDoesNotAnswerInTimeIsUnavailable) {
  start("screensaver", "slow");
  DbusSessionControl control(kServiceTimeout);
  Outcome outcome;
  control.request(SessionAction::Lock, [&](std::expected<void, Failure> done) { outcome = std::move(done); });
  ASSERT_TRUE(pellix::testing::turn_until([&] { return outcome.has_value(); }));
  ASSERT_FALSE(*outcome);
  EXPECT_EQ(outcome->error().code, ErrorCode::SessionUnavailable);
}

} // namespace
