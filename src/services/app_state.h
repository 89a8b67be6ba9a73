// The host's one long-lived record: the shared HTTP client.
#pragma once

#include <mutex>

#include "services/http_client.h"

namespace pellix {

class AppState {
public:
  explicit AppState(HttpClient client) : client_(std::move(client)) {}

  // A copy of the handle; the lock is held for the copy only, never across
  // a request.
  HttpClient client() const {
    std::lock_guard lock(mutex_);
    return client_;
  }

private:
  mutable std::mutex mutex_;
  HttpClient client_;
};

} // namespace pellix
