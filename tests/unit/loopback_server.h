// A small HTTP/1.1 server on 127.0.0.1 for tests: every connection gets its
// own thread, every request is recorded, and a handler written by the test
// decides what goes back (or that nothing does).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pellix::testing {

// Accepts loopback connections on a port the system picks and passes each request head to a test's
// handler. One thread accepts and starts a worker per connection; the worker gathers bytes up to
// the blank line, parses and records the head, then runs the handler on its own thread. Handlers
// of different connections can therefore run at the same time and must guard what they share. An
// atomic stop flag reaches every loop, and the destructor sets it before joining the threads.
struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers; // names in lower case
  int connection = 0;                         // 1 for the first connection accepted
};

class LoopbackServer;

// The handler's view of one connection. It borrows the descriptor, which serve() closes, and
// refers to the server's stop flag, so it must not outlive the handler call.
class ServerConnection {
public:
  ServerConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // False once the peer has gone away.
  bool send(std::string_view data) {
    // The kernel may take only part of the data, so what was accepted is cut off and the rest is
    // sent again.
    while (!data.empty()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE would
      // end the test program.
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Sleeps in small steps so that stopping the server is never held up.
  void pause(std::chrono::milliseconds duration) {
    auto end = std::chrono::steady_clock::now() + duration;
    while (!stopping_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool stopping() const { return stopping_; }
  // Ends the connection after the handler returns.
  void close() { open_ = false; }
  bool is_open() const { return open_; }

private:
  int fd_;
  const std::atomic<bool>& stopping_;
  // A plain bool is enough, as serve() reads it on the same thread that runs the handler.
  bool open_ = true;
};

// A complete response with a Content-Length, keeping the connection open.
inline std::string http_response(int status, const std::string& reason, const std::string& body,
                                 const std::string& headers = "Content-Type: application/json\r\n") {
  // Given headers must end with CRLF, because Content-Length follows directly. The length counts
  // bytes: a body of "{}" gives 2.
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class LoopbackServer {
public:
  using Handler = std::function<void(ServerConnection&, const HttpRequest&)>;

  // The port stays 0 in bind, which lets the system choose a free one, and getsockname then reads
  // it back. The thread starts last, in the body, when all members it uses are initialised.
  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("loopback server: cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // The acceptor is joined first, since it alone adds workers; only then is the list stable enough
  // to walk. A handler that never returns would block here, so long waits belong in pause() or
  // should check stopping().
  ~LoopbackServer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& worker : workers_) worker.join();
    ::close(listen_fd_);
  }

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Returns a copy made under the lock, so a test can go through it while workers keep recording.
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections() const { return connections_; }

private:
  void accept_loop() {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      // The 10 ms timeout bounds how long a stop goes unnoticed; a blocking accept would keep the
      // destructor waiting.
      if (::poll(&p, 1, 10) <= 0) continue;
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int number = ++connections_;
      workers_.emplace_back([this, fd, number] { serve(fd, number); });
    }
  }

  void serve(int fd, int number) {
    ServerConnection connection(fd, stopping_);
    std::string buffer;
    while (connection.is_open() && !stopping_) {
      // The buffer is searched before reading more, so a second request that arrived in the same
      // chunk is served without waiting for new data.
      auto end = buffer.find("\r\n\r\n");
      if (end == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      HttpRequest request = parse(buffer.substr(0, end), number);
      // Removes the head and its four-byte terminator; later bytes stay for the next round.
      buffer.erase(0, end + 4);
      {
        // Recorded before the handler runs, so a test sees a request even while its answer is held
        // back. The lock ends with this block and is not held during the handler.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      handler_(connection, request);
    }
    ::close(fd);
  }

  static HttpRequest parse(const std::string& head, int number) {
    HttpRequest request;
    request.connection = number;
    std::size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    std::size_t space = first.find(' ');
    request.method = first.substr(0, space);
    // The target lies between the first and last space: in "GET /x HTTP/1.1" they are at 3 and 6,
    // so two characters are taken from position 4.
    request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
    std::size_t pos = line_end;
    // pos stands on the CRLF before the next header line. A head with only a request line has
    // none, so the loop is skipped.
    while (pos != std::string::npos && pos + 2 < head.size()) {
      std::size_t next = head.find("\r\n", pos + 2);
      std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // The cast to unsigned char is needed because tolower is undefined for negative values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t value = line.find_first_not_of(' ', colon + 1);
        // Leading spaces are dropped, a blank value becomes empty, and a repeated name keeps its
        // last value.
        request.headers[name] = value == std::string::npos ? "" : line.substr(value);
      }
      pos = next;
    }
    return request;
  }

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_; // touched by the acceptor only, until it is joined
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
};

} // namespace pellix::testing
