// A private session bus of a test's own (a Unix socket) with the stand-in
// portal of the end-to-end tests (tests/e2e/fake_portal.py) on it: the
// shell's portal clients are tested against values that crossed a bus.
#pragma once

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "temp_dir.h"

namespace pellix::testing {

// Turns the default main context until `done` or a guard of a few seconds,
// whichever comes first; whether `done` came.
inline bool turn_until(const std::function<bool()>& done, std::chrono::milliseconds guard = std::chrono::seconds(10)) {
  bool expired = false;
  guint timer = g_timeout_add(static_cast<guint>(guard.count()), [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  // What is awaited may come from outside the loop (a line the stand-in
  // writes): look again every few milliseconds.
  guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  if (!expired) g_source_remove(timer);
  return done();
}

// Turns the main context for `span`, for what must not happen in it.
inline void turn_for(std::chrono::milliseconds span) {
  turn_until([] { return false; }, span);
}

// A child process, ended (SIGTERM) and reaped with this object.
class Child {
public:
  Child(std::vector<std::string> argv, const std::vector<std::string>& env, bool read_stdout, bool quiet = false) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> vars = env;
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    GError* error = nullptr;
    int out = -1;
    bool spawned = g_spawn_async_with_pipes(nullptr, args.data(), env.empty() ? nullptr : envp.data(),
                                            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                                     (quiet ? G_SPAWN_STDERR_TO_DEV_NULL : 0)),
                                            nullptr, nullptr, &pid_, nullptr, read_stdout ? &out : nullptr, nullptr,
                                            &error);
    if (!spawned) {
      ADD_FAILURE() << argv[0] << ": " << error->message;
      g_error_free(error);
      return;
    }
    if (read_stdout) {
      char c;
      while (read(out, &c, 1) == 1 && c != '\n') first_line_ += c;
      close(out);
    }
  }
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  const std::string& first_line() const { return first_line_; }

private:
  GPid pid_ = 0;
  std::string first_line_;
};

inline std::vector<std::string> environment_with(const std::string& name, const std::string& value) {
  std::vector<std::string> env;
  for (char** v = environ; *v; ++v)
    if (!g_str_has_prefix(*v, (name + "=").c_str())) env.emplace_back(*v);
  env.push_back(name + "=" + value);
  return env;
}

class PortalBus : public ::testing::Test {
protected:
  void SetUp() override {
    // A bus that starts nothing on demand: "no portal" is no portal, not
    // the machine's own portal service activated.
    dir_.write("bus.conf",
               "<busconfig><type>session</type><listen>unix:tmpdir=" + dir_.str() + "</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    bus_daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + (dir_.path() / "bus.conf").string(),
                                                 "--nofork", "--print-address=1"},
                        std::vector<std::string>{}, true, /*quiet=*/true);
    address_ = bus_daemon_->first_line();
    ASSERT_FALSE(address_.empty()) << "dbus-daemon gave no address";
    bus_ = connect();
    ASSERT_NE(bus_, nullptr);
  }

  void TearDown() override {
    release_clients();
    for (GDBusConnection* bus : connections_) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    // Let GDBus's worker hand back what the closed connections still held.
    turn_for(std::chrono::milliseconds(20));
  }

  // What the test holds on the bus goes before the connections close.
  virtual void release_clients() {}

  // A new connection to the private bus, closed when the test ends.
  GDBusConnection* connect() {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return nullptr;
    }
    connections_.push_back(bus);
    return bus;
  }

  // The stand-in portal in `mode` on the private bus, with its other arguments.
  void start_portal(const std::string& mode, std::vector<std::string> args = {}) {
    log_ = dir_.path() / "portal.log";
    std::ofstream(log_).close();
    std::vector<std::string> argv{"/usr/bin/python3", PELLIX_FAKE_PORTAL, log_.string(), mode};
    argv.insert(argv.end(), args.begin(), args.end());
    // The system's Python, which has GLib's bindings.
    fake_.emplace(argv, environment_with("DBUS_SESSION_BUS_ADDRESS", address_), false);
    ASSERT_TRUE(turn_until([this] { return !calls("READY").empty(); })) << "the stand-in portal did not start";
  }

  // The log's entries whose "call" is `name` ("READY" for that line; "" for all).
  std::vector<Json> calls(const std::string& name = "") const {
    std::vector<Json> found;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      Json entry = Json::parse(line, nullptr, false);
      if (entry == Json(name) || (entry.is_object() && (name.empty() || entry.value("call", "") == name)))
        found.push_back(entry);
    }
    return found;
  }

  // Calls the stand-in's test interface (org.pellix.Test at /org/pellix/Test).
  void ask_portal(const char* method, GVariant* parameters) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus_, "org.freedesktop.portal.Desktop", "/org/pellix/Test",
                                                   "org.pellix.Test", method, parameters, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_NE(answer, nullptr) << error->message;
    g_variant_unref(answer);
  }

  TempDir dir_;
  std::optional<Child> bus_daemon_;
  std::optional<Child> fake_;
  std::string address_;
  GDBusConnection* bus_ = nullptr;
  std::vector<GDBusConnection*> connections_;
  std::filesystem::path log_;
};

} // namespace pellix::testing
