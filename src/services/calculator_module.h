// The calculator in its helper process (src/calculator/), started on the
// first text that needs it: the library, its definitions and whatever a
// calculation takes live there, never in the program. A text that takes
// too long, or a newer text while one runs, ends the helper; the next
// text starts a fresh one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/calculator_interface.h"

namespace pellix {

class CalculatorModule final : public Calculator {
public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  // `candidates`: the helper's paths, tried in order until one starts.
  // `msecs`: the time each text may take, from its sending to its answer.
  // `environment`: variables set for the helper over the program's own.
  explicit CalculatorModule(std::vector<std::string> candidates, int msecs = kDefaultMsecs,
                            Environment environment = {});
  ~CalculatorModule() override;

  // The newest text only: a text replaced by a newer one before its turn
  // gives nothing at once, and one replaced while it runs is stopped.
  std::optional<std::string> evaluate(const std::string& text) override;

  // Whether a helper has once started and loaded its definitions.
  bool loaded() const { return loaded_.load(); }
  // The running helper's process id, if one runs.
  std::optional<int> helper_pid();

  // Beside the running program (a build tree), then in the program's folder
  // of the library directory of the installation the program is part of.
  static std::vector<std::string> default_candidates();

  static constexpr int kDefaultMsecs = 100;
  // Starting the helper and loading the library's definitions (about 200 ms).
  static constexpr int kStartMsecs = 5000;

  struct Helper;

private:
  std::unique_ptr<Helper> start();

  enum class Phase { Idle, Starting, Ready, Busy };

  const std::vector<std::string> candidates_;
  const int msecs_;
  const Environment environment_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_; helper_ is read and written without it only by the
  // thread that set phase_ to Busy, and replaced only under it.
  std::uint64_t latest_ = 0;
  Phase phase_ = Phase::Idle;
  std::unique_ptr<Helper> helper_;
  bool without_user_data_ = false;
  std::chrono::steady_clock::time_point retry_after_{};
  std::atomic<bool> loaded_{false};
};

} // namespace pellix
