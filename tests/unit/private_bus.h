// A private D-Bus bus of a test's own (a Unix socket in the test's folder),
// the processes a test starts on it, and turning the main context until
// something comes, with a guard that fails instead of hanging.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace pellix::testing {

using namespace std::chrono_literals;

// Turns the default main context until `done` or a guard of a few seconds,
// whichever comes first; whether `done` came.
inline bool turn_until(const std::function<bool()>& done, std::chrono::milliseconds guard = 10s) {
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

// The environment of this process with `name` set to `value`.
inline std::vector<std::string> environment_with(const std::string& name, const std::string& value) {
  std::vector<std::string> env;
  for (char** v = environ; *v; ++v)
    if (!g_str_has_prefix(*v, (name + "=").c_str())) env.emplace_back(*v);
  env.push_back(name + "=" + value);
  return env;
}

// Starts a bus daemon in `dir` into `daemon` and answers its address ("" if
// it did not start). The bus starts nothing on demand: a service a test did
// not start is absent, never the machine's own one activated.
inline std::string start_private_bus(const TempDir& dir, std::optional<Child>& daemon) {
  dir.write("bus.conf",
            "<busconfig><type>session</type><listen>unix:tmpdir=" + dir.str() + "</listen>"
            "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
  daemon.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + (dir.path() / "bus.conf").string(),
                                          "--nofork", "--print-address=1"},
                 std::vector<std::string>{}, true, /*quiet=*/true);
  return daemon->first_line();
}

} // namespace pellix::testing
