#include "shell/session_dbus.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "core/glib_ptr.h"

namespace pellix::shell {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

// One way to ask for an action: a method of a service on a bus.
struct Attempt {
  GBusType bus;
  const char* name;
  const char* path;
  const char* interface;
  const char* method;
  // Built when the call is made (a floating reference the call takes).
  GVariant* (*arguments)();
};

// Logind's session of this program: the desktop session it was started in,
// or, when that is not known, logind's own reading of the caller's ("").
GVariant* own_session() {
  const char* id = g_getenv("XDG_SESSION_ID");
  return g_variant_new("(s)", id ? id : "");
}
GVariant* no_arguments() { return nullptr; }
GVariant* interactive() { return g_variant_new("(b)", TRUE); }
// The bar asked already: no second dialog.
GVariant* gnome_logout() { return g_variant_new("(u)", 1u); }
GVariant* ksmserver_logout() { return g_variant_new("(iii)", 0, 0, 0); }
GVariant* xfce_logout() { return g_variant_new("(bb)", FALSE, TRUE); }

std::vector<Attempt> attempts_for(SessionAction action) {
  switch (action) {
  case SessionAction::Lock:
    return {{G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
             "org.freedesktop.ScreenSaver", "Lock", no_arguments},
            {G_BUS_TYPE_SYSTEM, kLogind, kLogindPath, kLogindManager, "LockSession", own_session}};
  case SessionAction::Logout:
    return {{G_BUS_TYPE_SESSION, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
             "Logout", gnome_logout},
            {G_BUS_TYPE_SESSION, "org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", no_arguments},
            {G_BUS_TYPE_SESSION, "org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface", "logout",
             ksmserver_logout},
            {G_BUS_TYPE_SESSION, "org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager",
             "Logout", xfce_logout},
            {G_BUS_TYPE_SYSTEM, kLogind, kLogindPath, kLogindManager, "TerminateSession", own_session}};
  case SessionAction::Suspend:
    return {{G_BUS_TYPE_SYSTEM, kLogind, kLogindPath, kLogindManager, "Suspend", interactive}};
  case SessionAction::Reboot:
    return {{G_BUS_TYPE_SYSTEM, kLogind, kLogindPath, kLogindManager, "Reboot", interactive}};
  case SessionAction::PowerOff:
    return {{G_BUS_TYPE_SYSTEM, kLogind, kLogindPath, kLogindManager, "PowerOff", interactive}};
  }
  return {};
}

// A service that is not there, or not the one we look for: the next one
// may be. Anything else it answers is its refusal.
bool absent(const GErrorOut& error) {
  for (int code : {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER, G_DBUS_ERROR_UNKNOWN_METHOD,
                   G_DBUS_ERROR_UNKNOWN_OBJECT, G_DBUS_ERROR_UNKNOWN_INTERFACE, G_DBUS_ERROR_NOT_SUPPORTED})
    if (error.matches(G_DBUS_ERROR, code)) return true;
  return error.matches(G_IO_ERROR, G_IO_ERROR_CLOSED);
}

struct Request {
  std::vector<Attempt> attempts;
  std::size_t next = 0;
  int timeout_ms;
  SessionControl::Done done;
  // Why the services tried so far were not there, for the message.
  std::string absences;

  const Attempt& current() const { return attempts[next]; }
};

void try_next(std::unique_ptr<Request> request);

void call_done_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GErrorOut error;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  const Attempt& attempt = request->current();
  if (reply) return request->done({});
  if (error.matches(G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    return request->done(std::unexpected(
        Failure{ErrorCode::SessionUnavailable, std::string(attempt.name) + " ne répond pas"}));
  if (!absent(error))
    return request->done(std::unexpected(
        Failure{ErrorCode::SessionRefused, std::string(attempt.name) + " a refusé: " + error.message()}));
  request->absences += std::string(request->absences.empty() ? "" : "; ") + attempt.name + ": " + error.message();
  ++request->next;
  try_next(std::move(request));
}

void bus_ready_cb(GObject*, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GErrorOut error;
  auto bus = take_ref(g_bus_get_finish(result, error.out()));
  const Attempt& attempt = request->current();
  if (!bus) {
    // No such bus on this machine (no system bus in a container, say).
    request->absences += std::string(request->absences.empty() ? "" : "; ") + attempt.name + ": " + error.message();
    ++request->next;
    return try_next(std::move(request));
  }
  // Logind may be started by the system bus on demand; a session's
  // services are there or not, and starting one would be no answer.
  bool interactive = attempt.bus == G_BUS_TYPE_SYSTEM;
  auto flags = interactive ? G_DBUS_CALL_FLAGS_ALLOW_INTERACTIVE_AUTHORIZATION : G_DBUS_CALL_FLAGS_NO_AUTO_START;
  // Logind answers once the user has answered the authorisation dialog,
  // which may take minutes: a call given up before that would still be
  // carried out after the bar had said it could not be.
  int timeout = interactive ? G_MAXINT : request->timeout_ms;
  g_dbus_connection_call(bus.get(), attempt.name, attempt.path, attempt.interface, attempt.method, attempt.arguments(),
                         nullptr, flags, timeout, nullptr, call_done_cb, request.release());
}

void try_next(std::unique_ptr<Request> request) {
  if (request->next >= request->attempts.size())
    return request->done(std::unexpected(
        Failure{ErrorCode::SessionUnavailable, "aucun service de session ne peut le faire (" + request->absences + ")"}));
  GBusType bus = request->current().bus;
  g_bus_get(bus, nullptr, bus_ready_cb, request.release());
}

} // namespace

void DbusSessionControl::request(SessionAction action, Done done) {
  try_next(std::unique_ptr<Request>(
      new Request{attempts_for(action), 0, static_cast<int>(timeout_.count()), std::move(done), {}}));
}

} // namespace pellix::shell
