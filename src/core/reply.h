// The answer owed to one request. It is move-only and settles exactly once:
// calling it consumes it, and one that is dropped unanswered settles itself
// with an error, so a page's promise can never be left hanging.
#pragma once

#include <concepts>
#include <functional>
#include <utility>

#include "core/result.h"

namespace pellix {

class Reply {
public:
  using Settle = std::move_only_function<void(Answer)>;

  template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, Reply> && std::constructible_from<Settle, F &&>)
  Reply(F&& settle) : settle_(std::forward<F>(settle)) {}

  Reply(Reply&& other) noexcept : settle_(std::exchange(other.settle_, nullptr)) {}
  Reply& operator=(Reply&&) = delete;
  Reply(const Reply&) = delete;

  ~Reply() {
    if (settle_) std::exchange(settle_, nullptr)(fail(ErrorCode::Dropped, kDropped));
  }

  void operator()(Answer answer) && {
    if (settle_) std::exchange(settle_, nullptr)(std::move(answer));
  }

  static constexpr const char* kDropped = "requête abandonnée";

private:
  Settle settle_;
};

} // namespace pellix
