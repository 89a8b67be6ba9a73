#include "services/http_client.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <curl/curl.h>

#include "services/text.h"

namespace pellix {

extern const unsigned char kCaBundle[];
extern const std::size_t kCaBundleSize;

// libcurl's connection cache may not be shared between threads that run
// transfers at the same time, so connections are kept with idle easy handles
// instead: a handle is used by one request at a time and returned with its
// live connections afterwards. Name resolutions and TLS sessions are shared
// through a CURLSH, which does support that.
struct HttpClient::Pool {
  HttpSettings settings;
  CURLSH* share = nullptr;
  mutable std::mutex share_locks[CURL_LOCK_DATA_LAST];
  mutable std::mutex idle_lock;
  mutable std::vector<CURL*> idle;

  static constexpr std::size_t kMaxIdle = 4;

  static void lock_cb(CURL*, curl_lock_data data, curl_lock_access, void* pool) noexcept {
    static_cast<Pool*>(pool)->share_locks[data].lock();
  }
  static void unlock_cb(CURL*, curl_lock_data data, void* pool) noexcept {
    static_cast<Pool*>(pool)->share_locks[data].unlock();
  }

  ~Pool() {
    for (CURL* easy : idle) curl_easy_cleanup(easy);
    if (share != nullptr) curl_share_cleanup(share);
  }

  CURL* take() const {
    {
      std::lock_guard lock(idle_lock);
      if (!idle.empty()) {
        CURL* easy = idle.back();
        idle.pop_back();
        // Options go back to their defaults; open connections stay.
        curl_easy_reset(easy);
        return easy;
      }
    }
    return curl_easy_init();
  }

  void give_back(CURL* easy) const {
    {
      std::lock_guard lock(idle_lock);
      if (idle.size() < kMaxIdle) {
        idle.push_back(easy);
        return;
      }
    }
    curl_easy_cleanup(easy);
  }
};

namespace {

// What one transfer has seen so far.
struct Transfer {
  CURL* easy = nullptr;
  std::size_t max_body = 0;
  bool location = false;    // the head being received names a redirect target
  bool head_done = false;   // the final response head has arrived
  bool stopped = false;     // we ended the transfer after a non-2xx head
  bool too_large = false;
  long status = 0;
  std::string body;
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Called once per header line of every response head, the blank line that
// ends a head included. Interim (1xx) heads and redirects that libcurl will
// follow are not final.
std::size_t header_cb(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  std::string_view line(data, length);
  if (starts_with_nocase(line, "http/")) {
    t.location = false;
  } else if (starts_with_nocase(line, "location:")) {
    t.location = true;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return length;
    if (is_followed_redirect(status) && t.location) return length;
    t.head_done = true;
    t.status = status;
    if (status < 200 || status > 299) {
      // The body of a failed response is never read.
      t.stopped = true;
      return 0;
    }
  }
  return length;
}

std::size_t write_cb(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (length > t.max_body - t.body.size()) {
    t.too_large = true;
    return 0;
  }
  try {
    t.body.append(data, length);
  } catch (...) {
    t.too_large = true;
    return 0;
  }
  return length;
}

// libcurl reads only the lower-case http_proxy; the upper-case spelling is
// honoured too, as for every other proxy variable.
const char* upper_case_http_proxy(const std::string& url) {
  if (!starts_with_nocase(url, "http://")) return nullptr;
  const char* lower = std::getenv("http_proxy");
  if (lower != nullptr && *lower != '\0') return nullptr;
  const char* upper = std::getenv("HTTP_PROXY");
  return upper != nullptr && *upper != '\0' ? upper : nullptr;
}

} // namespace

Result<HttpClient> HttpClient::create(HttpSettings settings) {
  static CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK) return fail(curl_easy_strerror(init));
  auto pool = std::make_shared<Pool>();
  pool->settings = std::move(settings);
  pool->share = curl_share_init();
  if (pool->share == nullptr) return fail("curl_share_init failed");
  for (curl_lock_data data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
    if (CURLSHcode rc = curl_share_setopt(pool->share, CURLSHOPT_SHARE, data); rc != CURLSHE_OK)
      return fail(curl_share_strerror(rc));
  curl_share_setopt(pool->share, CURLSHOPT_LOCKFUNC, Pool::lock_cb);
  curl_share_setopt(pool->share, CURLSHOPT_UNLOCKFUNC, Pool::unlock_cb);
  curl_share_setopt(pool->share, CURLSHOPT_USERDATA, pool.get());
  return HttpClient(std::move(pool));
}

const HttpSettings& HttpClient::settings() const { return pool_->settings; }

std::expected<HttpResponse, HttpFailure> HttpClient::get(const std::string& url) const {
  using Stage = HttpFailure::Stage;
  CURL* easy = pool_->take();
  if (easy == nullptr) return std::unexpected(HttpFailure{Stage::BeforeHead, "curl_easy_init failed"});

  Transfer t;
  t.easy = easy;
  t.max_body = pool_->settings.max_body_bytes;
  char error[CURL_ERROR_SIZE] = "";
  curl_blob ca{const_cast<unsigned char*>(kCaBundle), kCaBundleSize, CURL_BLOB_NOCOPY};

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_SHARE, pool_->share);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, pool_->settings.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(pool_->settings.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Only the built-in roots: the system's certificate store is not consulted.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &ca);
  // A proxy's answer to CONNECT is not the server's head.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (const char* proxy = upper_case_http_proxy(url)) curl_easy_setopt(easy, CURLOPT_PROXY, proxy);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header_cb);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_cb);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);

  CURLcode rc = curl_easy_perform(easy);
  if (rc == CURLE_OK && !t.head_done) {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.status);
    t.head_done = true;
  }
  // The error buffer and the transfer record die with this call.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
  pool_->give_back(easy);

  if (t.stopped) return HttpResponse{t.status, {}};
  if (rc == CURLE_OK) return HttpResponse{t.status, std::move(t.body)};
  std::string message = *error != '\0' ? error : curl_easy_strerror(rc);
  if (t.too_large) message = "response body larger than " + std::to_string(t.max_body) + " bytes";
  return std::unexpected(
      HttpFailure{t.head_done ? Stage::Body : Stage::BeforeHead, to_valid_utf8(message)});
}

} // namespace pellix
