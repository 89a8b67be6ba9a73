// The process's one HTTP client. Copies are cheap handles onto the same
// connection pool and may be used from several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "core/result.h"
#include "core/product.h"

namespace pellix {

struct HttpSettings {
  std::string user_agent = kUserAgent;
  // From sending the request to the end of the body.
  std::chrono::milliseconds timeout{12000};
  // Bodies are read whole into memory; a server must not be able to fill it.
  std::size_t max_body_bytes = 2 * 1024 * 1024;
};

struct HttpResponse {
  long status = 0;
  // Read only for a status in 200–299; left empty otherwise.
  std::string body;
};

struct HttpFailure {
  enum class Stage {
    BeforeHead, // no final response head arrived
    Body,       // the head arrived, reading the body failed
  };
  Stage stage;
  std::string message;
};

class HttpClient {
public:
  static Result<HttpClient> create(HttpSettings settings = {});

  // GET with redirects followed (at most 10), proxies taken from the
  // environment and certificates checked against the built-in roots.
  std::expected<HttpResponse, HttpFailure> get(const std::string& url) const;

  const HttpSettings& settings() const;

private:
  struct Pool;
  explicit HttpClient(std::shared_ptr<const Pool> pool) : pool_(std::move(pool)) {}
  std::shared_ptr<const Pool> pool_;
};

} // namespace pellix
