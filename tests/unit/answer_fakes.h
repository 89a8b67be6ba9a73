// Stand-ins for the calculator, the clipboard and the session's services,
// so that the answer rows' commands run without a module, a display or a bus.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/calculator_interface.h"
#include "core/session.h"

namespace pellix::testing {

// Answers from `answers`, nothing for any other text; records every text.
class FakeCalculator : public Calculator {
public:
  std::optional<std::string> evaluate(const std::string& text) override {
    asked.push_back(text);
    auto it = answers.find(text);
    if (it == answers.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> answers;
  std::vector<std::string> asked;
};

class FakeClipboard : public Clipboard {
public:
  Status set_text(const std::string& text) override {
    if (failing) return fail("pas d'écran");
    this->text = text;
    return {};
  }
  std::optional<std::string> text;
  bool failing = false;
};

// Accepts every action unless `failure` is set; with `hold`, keeps the
// answer back until answer() is called, as a desktop asking for a password does.
class FakeSessionControl : public SessionControl {
public:
  void request(SessionAction action, Done done) override {
    asked.push_back(action);
    pending = std::move(done);
    if (!hold) answer();
  }
  void answer() {
    if (!pending) return;
    auto done = std::exchange(pending, nullptr);
    if (failure) return done(std::unexpected(*failure));
    done({});
  }
  std::vector<SessionAction> asked;
  std::optional<Failure> failure;
  bool hold = false;

private:
  Done pending;
};

} // namespace pellix::testing
