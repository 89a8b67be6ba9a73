// How often a page whose web process died is loaded again: a few times in
// a window of time; past that the process keeps dying and the program ends.
#pragma once

#include <chrono>
#include <deque>

namespace pellix::shell {

class RestartBudget {
public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(int limit, Clock::duration window) : limit_(limit), window_(window) {}

  // True (and counted) when another restart at `now` is within the budget.
  bool allow(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
    if (static_cast<int>(recent_.size()) >= limit_) return false;
    recent_.push_back(now);
    return true;
  }

private:
  int limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> recent_;
};

} // namespace pellix::shell
