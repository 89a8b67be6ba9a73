#include "services/calculator_module.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/glib_ptr.h"

// Set by the build from its installation directories.
#ifndef PELLIX_HELPER_DIR_FROM_BINDIR
#define PELLIX_HELPER_DIR_FROM_BINDIR "../lib/pellix-toolbar"
#endif

namespace pellix {

namespace {

using Clock = std::chrono::steady_clock;

// An answer row's text is a figure and a unit; a longer line is no answer.
constexpr std::size_t kMaxAnswerBytes = 128;
// After a helper that would not start even without the user's data.
constexpr auto kRetryDelay = std::chrono::seconds(30);

// A text is one line of the helper's input; control characters are no
// part of a calculation.
bool sendable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

} // namespace

struct CalculatorModule::Helper {
  RefPtr<GSubprocess> process;
  int fd = -1;  // our end of the socket pair that is the helper's input and output
  std::string buffered;
  // Told to end (under the module's mutex): an answer it gave meanwhile is
  // its last.
  bool stopped = false;

  Helper(RefPtr<GSubprocess> p, int socket) : process(std::move(p)), fd(socket) {}
  ~Helper() {
    // GLib's worker thread reaps it; no signal reaches a reused pid.
    g_subprocess_force_exit(process.get());
    close(fd);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // The next line the helper writes, until `deadline`; nothing when it
  // ended, wrote too much or took too long.
  std::optional<std::string> read_line(Clock::time_point deadline) {
    for (;;) {
      if (auto end = buffered.find('\n'); end != std::string::npos) {
        std::string line = buffered.substr(0, end);
        buffered.erase(0, end + 1);
        return line;
      }
      if (buffered.size() > kMaxAnswerBytes) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd ready{fd, POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(left));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      buffered.append(chunk, static_cast<std::size_t>(got));
    }
  }

  bool send_line(const std::string& text) {
    const std::string line = text + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
      // MSG_NOSIGNAL: a helper that ended is no SIGPIPE for the program.
      const ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
};

CalculatorModule::CalculatorModule(std::vector<std::string> candidates, int msecs, Environment environment)
    : candidates_(std::move(candidates)), msecs_(msecs), environment_(std::move(environment)) {}

CalculatorModule::~CalculatorModule() = default;

std::vector<std::string> CalculatorModule::default_candidates() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  auto bindir = program.parent_path();
  return {(bindir / kCalculatorHelperName).string(),
          (bindir / PELLIX_HELPER_DIR_FROM_BINDIR / kCalculatorHelperName).lexically_normal().string()};
}

std::unique_ptr<CalculatorModule::Helper> CalculatorModule::start() {
  for (const auto& path : candidates_) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || access(path.c_str(), X_OK) != 0) continue;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    const int output = fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
    if (output < 0) {
      close(ends[0]);
      close(ends[1]);
      return nullptr;
    }
    auto launcher = take_ref(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    // The launcher closes both when it goes.
    g_subprocess_launcher_take_stdin_fd(launcher.get(), ends[1]);
    g_subprocess_launcher_take_stdout_fd(launcher.get(), output);
    for (const auto& [name, value] : environment_)
      g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
    const std::string limit = std::to_string(msecs_);
    std::vector<const char*> argv = {path.c_str(), "--limit-ms", limit.c_str()};
    if (without_user_data_) argv.push_back("--without-user-data");
    argv.push_back(nullptr);
    GErrorOut spawn_error;
    auto process = take_ref(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), spawn_error.out()));
    launcher.reset();
    if (!process) {
      std::fprintf(stderr, "pellix-toolbar: calculatrice: %s\n", spawn_error.text("démarrage").c_str());
      close(ends[0]);
      continue;
    }
    auto helper = std::make_unique<Helper>(std::move(process), ends[0]);
    if (helper->read_line(Clock::now() + std::chrono::milliseconds(kStartMsecs)) == kCalculatorReady) return helper;
    std::fprintf(stderr, "pellix-toolbar: calculatrice: %s ne démarre pas\n", path.c_str());
  }
  return nullptr;
}

std::optional<int> CalculatorModule::helper_pid() {
  std::lock_guard lock(mutex_);
  if (!helper_) return std::nullopt;
  const char* id = g_subprocess_get_identifier(helper_->process.get());
  return id ? std::optional<int>(std::atoi(id)) : std::nullopt;
}

std::optional<std::string> CalculatorModule::evaluate(const std::string& text) {
  if (!sendable(text)) return std::nullopt;
  std::unique_lock lock(mutex_);
  const std::uint64_t mine = ++latest_;
  // Whoever waits for its turn gives up now; a running text is stopped.
  changed_.notify_all();
  if (phase_ == Phase::Busy) {
    helper_->stopped = true;
    g_subprocess_force_exit(helper_->process.get());
  }
  for (;;) {
    if (latest_ != mine) return std::nullopt;
    if (phase_ == Phase::Ready) break;
    if (phase_ != Phase::Idle) {
      changed_.wait(lock);
      continue;
    }
    if (Clock::now() < retry_after_) return std::nullopt;
    phase_ = Phase::Starting;
    lock.unlock();
    auto started = start();
    lock.lock();
    if (started) {
      helper_ = std::move(started);
      phase_ = Phase::Ready;
      loaded_ = true;
    } else {
      phase_ = Phase::Idle;
      // The user's data may be what holds it (a file that never ends):
      // without it next time, and after that, not before a while.
      if (without_user_data_) retry_after_ = Clock::now() + kRetryDelay;
      without_user_data_ = true;
    }
    changed_.notify_all();
  }
  phase_ = Phase::Busy;
  Helper& helper = *helper_;
  lock.unlock();
  std::optional<std::string> answer;
  if (helper.send_line(text)) answer = helper.read_line(Clock::now() + std::chrono::milliseconds(msecs_));
  lock.lock();
  if (answer && !helper.stopped) {
    phase_ = Phase::Ready;
  } else {
    // Too long, stopped for a newer text, or ended: its memory goes with it.
    helper_.reset();
    phase_ = Phase::Idle;
  }
  changed_.notify_all();
  if (!answer || answer->empty()) return std::nullopt;
  return answer;
}

} // namespace pellix
