/*
 * Serves a line-based test channel on a Unix socket. start_automation claims the path and keeps
 * the listener and the two finders in g_server; an accepted connection gets one Request, which
 * goes round through read_next, line_read_cb and, for a script, script_done_cb until its input
 * ends. The callbacks run from the GLib main loop and find windows through g_server, which is set
 * before start_automation returns to that loop and is not freed by stop_automation.
 */
#include "shell/automation.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/glib_ptr.h"

namespace pellix::shell {

namespace {

struct Server {
  FindView find_view;
  FindWindow find_window;
  RefPtr<GSocketService> service;
  // The socket file this run made, removed at exit only if it is still that one.
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

// One per connection, owned by whichever asynchronous call is pending on it: a read or a script,
// not both at once. Its reference keeps the connection open, and line_read_cb deletes it when no
// further line comes.
struct Request {
  RefPtr<GSocketConnection> connection;
  RefPtr<GDataInputStream> input;
};

void read_next(Request* request);

// The compact dump escapes newlines inside strings, so an answer stays on one line. Invalid UTF-8
// is replaced, since the default handler would throw through the noexcept callbacks. Write errors
// are ignored here: the next read finds a closed connection and ends the request.
void write_line(Request* request, const nlohmann::json& answer) {
  std::string line = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(request->connection.get()));
  g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
}

void script_done_cb(GObject* view, GAsyncResult* result, gpointer data) noexcept {
  auto* request = static_cast<Request*>(data);
  GErrorOut error;
  auto value = take_ref(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result,
                                                                             error.out()));
  nlohmann::json answer;
  if (!value) {
    answer["error"] = error.message();
  } else {
    // Undefined has no JSON text, so a script that returns nothing is answered with {"ok": null}.
    GText json(jsc_value_is_undefined(value.get()) ? nullptr : jsc_value_to_json(value.get(), 0));
    answer["ok"] = json ? nlohmann::json::parse(json.get(), nullptr, false) : nlohmann::json();
  }
  write_line(request, answer);
  // The next line is read only once this answer is written, so a client gets its answers in the
  // order of its requests.
  read_next(request);
}

Server* g_server = nullptr;

// What a test reads of a window without going through its page.
nlohmann::json window_state(const std::string& label, const std::string& state) {
  Window* window = g_server->find_window(label);
  if (!window) return {{"error", "no window " + label}};
  if (state == "visible") return {{"ok", window->is_visible()}};
  if (state == "on_top") {
    auto on_top = window->is_always_on_top();
    if (!on_top) return {{"error", on_top.error()}};
    return {{"ok", *on_top}};
  }
  return {{"error", "unknown state " + state}};
}

// Takes one request line and either answers it at once and reads on, or hands the request to a
// script call whose callback reads on. Each path must do one of these or delete the request, or
// the connection stalls.
void line_read_cb(GObject* stream, GAsyncResult* result, gpointer data) noexcept {
  auto* request = static_cast<Request*>(data);
  gsize length = 0;
  GText line(g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(stream), result, &length, nullptr));
  // Null stands for the end of the stream, a read error or a line that is not UTF-8; all three end
  // the connection.
  if (!line) {
    delete request;
    return;
  }
  // With exceptions off, bad JSON gives a discarded value, which is no object: the fields then
  // take their fallbacks and the is_object tests below lead to "bad request".
  auto message = nlohmann::json::parse(line.get(), nullptr, false);
  // Fields are checked, never converted: a conversion of the wrong type
  // throws, and nothing here may throw.
  auto field = [&](const char* key, const char* fallback) -> std::optional<std::string> {
    if (!message.is_object() || !message.contains(key)) return std::string(fallback);
    const auto& value = message[key];
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
  };
  auto label = field("window", "main");
  auto state = field("state", "");
  // A non-empty state wins over a script in the same request. {"state": "visible"} has no window
  // field, so it reads the window "main".
  if (message.is_object() && label && state && !state->empty()) {
    write_line(request, window_state(*label, *state));
    read_next(request);
    return;
  }
  auto script = field("script", "");
  if (!message.is_object() || !label || !script) {
    write_line(request, {{"error", "bad request: an object with string fields window and script expected"}});
    read_next(request);
    return;
  }
  WebKitWebView* view = g_server->find_view(*label);
  if (!view) {
    write_line(request, {{"error", "no window " + *label}});
    read_next(request);
    return;
  }
  // The request now belongs to script_done_cb. No line is read from this connection until the
  // script's promise settles.
  webkit_web_view_call_async_javascript_function(view, script->c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 script_done_cb, request);
}

void read_next(Request* request) {
  g_data_input_stream_read_line_async(request->input.get(), G_PRIORITY_DEFAULT, nullptr, line_read_cb, request);
}

gboolean incoming_cb(GSocketService*, GSocketConnection* connection, GObject*, gpointer) noexcept {
  // The signal only lends the connection, so the request takes a reference of its own to keep it
  // open after the handler returns.
  auto* request = new Request{make_ref(connection), nullptr};
  request->input = take_ref(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))));
  read_next(request);
  return TRUE;
}

// Whether a program listens on the socket at `path`: a socket left by a
// run that ended refuses the connection.
bool socket_listens(const char* path) {
  sockaddr_un address{};
  // The path must leave room for its closing NUL in sun_path.
  if (std::strlen(path) >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // In doubt the socket counts as in use: only a refused connection or a vanished file says that
  // nobody listens. EACCES, for one, gives true, and the caller then leaves the file alone.
  bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                 (errno != ECONNREFUSED && errno != ENOENT);
  ::close(fd);
  return listens;
}

} // namespace

bool start_automation(FindView find_view, FindWindow find_window, std::string* error) {
  const char* path = g_getenv("PELLIX_AUTOMATION_SOCKET");
  if (!path || !*path) return true;
  // The variable may name anything: only a socket nobody listens on any
  // more is ours to replace.
  struct stat info {};
  // lstat judges the name itself: a symbolic link, even one to a socket, is refused as not a
  // socket.
  if (::lstat(path, &info) == 0) {
    const char* refusal = !S_ISSOCK(info.st_mode) ? "exists and is not a socket"
                          : socket_listens(path)  ? "is in use by another program"
                                                  : nullptr;
    if (refusal) {
      if (error) *error = std::string("automation: ") + path + " " + refusal;
      return false;
    }
    // Binding fails on a path that exists, so the dead socket has to go first.
    g_unlink(path);
  }
  auto service = take_ref(g_socket_service_new());
  auto address = take_ref(g_unix_socket_address_new(path));
  GErrorOut failure;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, failure.out())) {
    if (error) *error = failure.text("automation");
    return false;
  }
  // On Linux connecting needs write permission on the socket file; this mode leaves that to its
  // owner.
  g_chmod(path, 0600);
  g_signal_connect(service.get(), "incoming", G_CALLBACK(incoming_cb), nullptr);
  g_socket_service_start(service.get());
  // Listens until stop_automation.
  g_server = new Server{std::move(find_view), std::move(find_window), std::move(service), path};
  // The device and inode identify the file just bound, for stop_automation to compare.
  if (::lstat(path, &info) == 0) {
    g_server->device = info.st_dev;
    g_server->inode = info.st_ino;
  }
  return true;
}

void stop_automation() {
  if (!g_server) return;
  g_socket_service_stop(g_server->service.get());
  g_socket_listener_close(G_SOCKET_LISTENER(g_server->service.get()));
  struct stat info {};
  // Another run may have put its own socket at the same path since; a different device or inode
  // leaves that file in place.
  if (::lstat(g_server->path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == g_server->device &&
      info.st_ino == g_server->inode)
    g_unlink(g_server->path.c_str());
  // Connections still open hold their requests; the process is ending.
  g_server->path.clear();
}

} // namespace pellix::shell
