/*
 * Binds one global shortcut through the desktop portal and reports its activation and changes of
 * its trigger. bind makes a Request, waits for the portal registration, then runs CreateSession
 * and BindShortcuts. Each step subscribes to its Response signal before the call, and responded
 * either starts the second step or ends the bind. finish ends and frees a request, while timed_out
 * may leave it alive for a late answer. The session of the last successful bind stays in session_,
 * against which incoming portal signals are checked.
 */
#include "shell/shortcut_portal.h"

#include <gtk/gtk.h>

#include "shell/dbus_ids.h"
#include "shell/portal_registry.h"

#include <memory>
#include <utility>

namespace pellix::shell {

namespace {

constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kShortcutId = "focus-search";
constexpr const char* kDescription = "Aller au champ de recherche de Pellix Toolbar";

// GTK's "<Control><Alt>space" in the notation that portals read for a
// preferred trigger: "CTRL+ALT+space".
std::string preferred_trigger(const std::string& accelerator) {
  // A text that does not parse leaves key at 0; the empty result then makes responded send no
  // preferred trigger at all.
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
  const char* name = key ? gdk_keyval_name(key) : nullptr;
  if (name == nullptr) return "";
  std::string trigger;
  if (mods & GDK_CONTROL_MASK) trigger += "CTRL+";
  if (mods & GDK_MOD1_MASK) trigger += "ALT+";
  if (mods & GDK_SHIFT_MASK) trigger += "SHIFT+";
  // The logo key may come as Super, as Mod4 or as both; one test of the two masks writes LOGO+
  // once.
  if (mods & (GDK_SUPER_MASK | GDK_MOD4_MASK)) trigger += "LOGO+";
  return trigger + name;
}

// Errors that mean nobody offers global shortcuts on this bus.
bool means_absent(const GError* error) {
  // Only an error that came over the bus carries a remote name. A local failure has none and does
  // not count as absence.
  GText remote(g_dbus_error_get_remote_error(error));
  if (!remote) return false;
  std::string name = remote.get();
  return name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
         name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownInterface" ||
         name == "org.freedesktop.DBus.Error.UnknownObject";
}

// The trigger the desktop describes for our shortcut in a(sa{sv}).
std::string trigger_of(GVariant* shortcuts) {
  std::string trigger;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const char* id = nullptr;
  GVariant* props = nullptr;
  // The loop call releases props at each round, so a break here would leak it. `described` points
  // into props and is copied into trigger before the next round.
  while (g_variant_iter_loop(&iter, "(&s@a{sv})", &id, &props)) {
    const char* described = nullptr;
    if (g_strcmp0(id, kShortcutId) == 0 && g_variant_lookup(props, "trigger_description", "&s", &described))
      trigger = described;
  }
  return trigger;
}

} // namespace

// One bind: a session created, then the shortcut bound in it. Each step
// answers through a Response signal on a request object of its own.
struct ShortcutPortal::Request {
  unsigned serial = 0;
  std::string accelerator;
  // Lets the request outlive its timeout, so that a later answer still reaches `answered`.
  bool keep_late = false;
  bool timed_out = false;
  std::function<void(const Outcome&)> answered;
  bool binding = false;  // past CreateSession
  // The session handle while this request owns it: finish closes whatever is still held here.
  std::string session;
  // The object path whose Response is awaited now; each of the two steps has its own.
  std::string expected_path;
  SignalSubscription response_signal;
};

// What an asynchronous call needs to find its request, if it still exists.
struct CallData {
  ShortcutPortal* portal;
  unsigned serial;
};

ShortcutPortal::ShortcutPortal(GDBusConnection* bus, std::function<void()> activated,
                               std::function<void(const std::string&)> trigger_changed,
                               std::chrono::milliseconds timeout)
    : activated_(std::move(activated)), trigger_changed_(std::move(trigger_changed)), timeout_length_(timeout) {
  // Without a bus nothing is subscribed, and bind answers "absent" at once.
  if (bus == nullptr) return;
  bus_ = make_ref(bus);
  cancellable_ = take_ref(g_cancellable_new());
  portal_signals_ = SignalSubscription(
      bus, g_dbus_connection_signal_subscribe(bus, kPortal, kShortcuts, nullptr, kPortalPath, nullptr,
                                              G_DBUS_SIGNAL_FLAGS_NONE, portal_signal_cb, this, nullptr));
}

ShortcutPortal::~ShortcutPortal() {
  timeout_.stop();
  // The request goes without a call to `answered`: its owner hears nothing more from here.
  delete request_;
  if (bus_ == nullptr) return;
  g_cancellable_cancel(cancellable_.get());
  portal_signals_.reset();
}

void ShortcutPortal::bind(const std::string& accelerator, bool keep_late,
                          std::function<void(const Outcome&)> answered) {
  if (bus_ == nullptr) {
    answered({"absent", "", "pas de bus de session"});
    return;
  }
  if (request_ && !request_->timed_out) {
    answered({"refused", "", "une demande au bureau est déjà en cours"});
    return;
  }
  // One kept after its timeout gives way to the new one.
  if (request_) finish({"timeout", "", ""});
  request_ = new Request{};
  // Marks this bind's calls and goes into its tokens, so that answers meant for a replaced request
  // match neither its serial nor its path.
  request_->serial = ++next_token_;
  request_->accelerator = accelerator;
  request_->keep_late = keep_late;
  request_->answered = std::move(answered);
  // Started before the wait for the registration, so the time allowed covers that wait and both
  // portal steps.
  timeout_.start(static_cast<guint>(timeout_length_.count()), [this] { timed_out(); });

  if (!registered_) {
    // Who we are is told once per connection, before the first portal
    // call; the session follows (at once when that was done already).
    if (!registration_)
      registration_ = after_portal_registration(bus_.get(), [this] {
        registered_ = true;
        // The bind that began the wait may have timed out by now. Then there is nothing to start,
        // or a newer bind has taken its place and is started instead; that one began no second
        // wait.
        if (request_) create_session();
      });
    return;
  }
  create_session();
}

void ShortcutPortal::create_session() {
  // Serial 3 gives "pellix3" here and "pellix3b" for the bind step, so the two steps answer on
  // different paths.
  std::string token = "pellix" + std::to_string(request_->serial);
  expect_response(token);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
  // g_variant_new uses up the builder and the call takes the floating tuple, so neither is freed
  // here.
  call("CreateSession", g_variant_new("(a{sv})", &options), session_created_cb);
}

std::string ShortcutPortal::request_path(const std::string& token) const {
  // The portal names request objects after our unique name: ":1.42" gives "1_42".
  std::string sender = g_dbus_connection_get_unique_name(bus_.get()) ? g_dbus_connection_get_unique_name(bus_.get()) : "";
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  // With the name ":1.42" and the token "pellix3" the path ends in "/request/1_42/pellix3".
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

void ShortcutPortal::expect_response(const std::string& token) {
  // Subscribed before the call, so that even an immediate answer is heard.
  request_->response_signal.reset();
  request_->expected_path = request_path(token);
  request_->response_signal = SignalSubscription(
      bus_.get(), g_dbus_connection_signal_subscribe(bus_.get(), kPortal, "org.freedesktop.portal.Request", "Response",
                                                     request_->expected_path.c_str(), nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, response_cb, this, nullptr));
}

// Needs a live request_, whose serial travels with the call. `done` receives the CallData and must
// free it on every path, a cancelled call included.
void ShortcutPortal::call(const char* method, GVariant* parameters, GAsyncReadyCallback done) {
  // The desktop may ask the user before answering: the call itself is
  // given GDBus's long default, and our own timer tells the user sooner.
  g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kShortcuts, method, parameters, G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), done,
                         new CallData{this, request_->serial});
}

void ShortcutPortal::session_created_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<CallData> call(static_cast<CallData*>(data));
  GErrorOut error;
  VariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  // The handle comes with the Response signal.
  if (answer) return;
  if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the portal object is gone
  // The portal pointer is read only past the check for cancellation: the destructor cancels the
  // calls in flight, whose callbacks may run after the object is freed.
  ShortcutPortal* self = call->portal;
  if (self->request_ && self->request_->serial == call->serial) self->call_failed(error.get());
}

void ShortcutPortal::bind_sent_cb(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
  // Both methods reply with a request path, so success waits for the Response signal and failure
  // is handled alike.
  session_created_cb(bus, result, data);
}

void ShortcutPortal::call_failed(const GError* error) {
  // This is the D-Bus call's own timeout, apart from our timer.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
    finish({"timeout", "", "le bureau n'a pas répondu"});
  else if (means_absent(error))
    finish({"absent", "", "le bureau n'offre pas de raccourcis globaux"});
  else
    finish({"refused", "", std::string("le bureau a refusé le raccourci: ") + error->message});
}

void ShortcutPortal::response_cb(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer data) noexcept {
  auto* self = static_cast<ShortcutPortal*>(data);
  if (!self->request_ || self->request_->expected_path != path) return;
  // g_variant_get needs a value of exactly the type its format names, and the signal's sender
  // chose this one.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  guint32 code = 0;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  // The "@" in the format hands out a new reference, dropped on return: responded may use the
  // results only during the call.
  VariantPtr held(results);
  self->responded(code, held.get());
}

void ShortcutPortal::responded(guint32 code, GVariant* results) {
  // finish frees the request behind this reference, so every branch that calls it leaves without
  // reading `request` again.
  Request& request = *request_;
  if (code != 0) {
    // 1: the user said no; 2: the desktop did.
    finish({"refused", "", "le bureau a refusé le raccourci (réponse " + std::to_string(code) + ")"});
    return;
  }
  if (!request.binding) {
    // The portal interface documents the handle as a string; some portals
    // send an object path.
    VariantPtr handle(g_variant_lookup_value(results, "session_handle", nullptr));
    if (handle && (g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_STRING) ||
                   g_variant_is_of_type(handle.get(), G_VARIANT_TYPE_OBJECT_PATH)))
      request.session = g_variant_get_string(handle.get(), nullptr);
    // The handle goes into BindShortcuts as a D-Bus object path, which g_variant_new accepts only
    // when well formed.
    if (request.session.empty() || !g_variant_is_object_path(request.session.c_str())) {
      finish({"refused", "", "le bureau n'a pas ouvert de session"});
      return;
    }
    request.binding = true;
    std::string token = "pellix" + std::to_string(request.serial) + "b";
    // Replaces the first step's subscription and path, so that a repeated first answer is not
    // taken for the answer to the bind.
    expect_response(token);
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&props, "{sv}", "description", g_variant_new_string(kDescription));
    std::string trigger = preferred_trigger(request.accelerator);
    if (!trigger.empty()) g_variant_builder_add(&props, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    // This id is what trigger_of and the Activated signal are compared with later.
    g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &props);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    call("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", request.session.c_str(), &shortcuts, "", &options),
         bind_sent_cb);
    return;
  }
  // An answer without our shortcut in its list still counts as bound, with an empty trigger.
  std::string trigger;
  if (VariantPtr shortcuts{g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))})
    trigger = trigger_of(shortcuts.get());
  // The old session gives way only now, so a bind that fails leaves the earlier shortcut working.
  // Clearing the request's handle keeps finish from closing the session just adopted.
  std::string old = std::exchange(session_, request.session);
  request.session.clear();
  if (!old.empty()) close_session(old);
  finish({"bound", trigger, ""});
}

void ShortcutPortal::timed_out() noexcept {
  if (request_ == nullptr) return;
  Outcome late{"timeout", "", "le bureau n'a pas répondu"};
  // Not kept: finish also closes a session already opened, and a later Response finds no request.
  if (!request_->keep_late) {
    finish(late);
    return;
  }
  request_->timed_out = true;
  // `answered` may run a second time after this, say with "bound" when the user agrees late.
  request_->answered(late);
}

void ShortcutPortal::finish(const Outcome& outcome) {
  // The timer is stopped and request_ emptied before `answered` runs, so that a callback which
  // calls bind again keeps its new timer and request.
  timeout_.stop();
  std::unique_ptr<Request> request(std::exchange(request_, nullptr));
  request->response_signal.reset();
  // A session opened for a bind that did not end bound is of no use.
  if (!request->session.empty()) close_session(request->session);
  // A request that already said "timeout" and is not kept stays quiet.
  if (request->timed_out && outcome.status == "timeout") return;
  request->answered(outcome);
}

void ShortcutPortal::close_session(const std::string& handle) {
  // No callback and no cancellable: nobody waits for the result, and the destructor's cancellation
  // does not reach this call.
  g_dbus_connection_call(bus_.get(), kPortal, handle.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void ShortcutPortal::portal_signal_cb(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                      GVariant* parameters, gpointer data) noexcept {
  auto* self = static_cast<ShortcutPortal*>(data);
  try {
    // The subscription names no signal, so others of the interface arrive here too; name and type
    // are checked before unpacking.
    if (g_strcmp0(signal, "Activated") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
      const char* session = nullptr;
      const char* id = nullptr;
      g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
      // While a new bind is under way session_ still holds the old session, whose shortcut goes on
      // working. Before the first successful bind it is empty and nothing is activated.
      if (!self->session_.empty() && self->session_ == session && g_strcmp0(id, kShortcutId) == 0) self->activated_();
    } else if (g_strcmp0(signal, "ShortcutsChanged") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) {
      const char* session = nullptr;
      GVariant* shortcuts = nullptr;
      g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
      VariantPtr held(shortcuts);
      // When our shortcut is missing from the list the callback gets an empty trigger.
      if (!self->session_.empty() && self->session_ == session) self->trigger_changed_(trigger_of(held.get()));
    }
  } catch (...) {
    // A signal has nobody to report to.
  }
}

} // namespace pellix::shell
