// The calculator in its loadable module (src/calculator/), opened on the
// first text that needs it: before that, neither the module nor the library
// it links is in the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/calculator.h"

namespace pellix {

class CalculatorModule final : public Calculator {
public:
  // `candidates`: the module's paths, tried in order until one opens.
  // `msecs`: the time each text may take.
  explicit CalculatorModule(std::vector<std::string> candidates, int msecs = kDefaultMsecs);

  // One text at a time on the module; a text that was waiting for its turn
  // when a newer one came gives nothing, and a running one is stopped.
  std::optional<std::string> evaluate(const std::string& text) override;

  // Whether the module has been opened (and its definitions loaded).
  bool loaded() const { return loaded_.load(); }

  // Beside the running program (a build tree), then in the program's folder
  // of the library directory of the installation the program is part of.
  static std::vector<std::string> default_candidates();

  static constexpr int kDefaultMsecs = 100;

private:
  bool open_once();
  static int superseded_cb(void* self);

  const std::vector<std::string> candidates_;
  const int msecs_;
  std::mutex run_mutex_;
  std::atomic<std::uint64_t> latest_{0};
  std::atomic<std::uint64_t> running_{0};
  std::atomic<bool> loaded_{false};
  bool tried_ = false;
  CalculatorEvaluateFn evaluate_ = nullptr;
};

} // namespace pellix
