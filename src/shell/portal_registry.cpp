#include "shell/portal_registry.h"

#include <cstdio>
#include <map>
#include <utility>

#include "core/product.h"
#include "shell/dbus_ids.h"

namespace pellix::shell {

namespace {

constexpr const char* kRegistry = "org.freedesktop.host.portal.Registry";
// Kept on the connection, which GIO shares between all who ask for the bus.
constexpr const char* kStateKey = "pellix-portal-registry";
// A portal that does not say in this time whether it knows us is asked the
// rest anyway: the look and the shortcut must not wait for the D-Bus timeout.
constexpr int kRegisterTimeoutMs = 5000;

struct Registration {
  bool done = false;
  unsigned next_id = 0;
  std::map<unsigned, std::function<void()>> waiting;
};

Registration* registration_of(GDBusConnection* bus) {
  return static_cast<Registration*>(g_object_get_data(G_OBJECT(bus), kStateKey));
}

void free_registration(gpointer state) { delete static_cast<Registration*>(state); }

void registered_cb(GObject* source, GAsyncResult* result, gpointer) noexcept {
  auto* bus = G_DBUS_CONNECTION(source);
  GErrorOut error;
  VariantPtr answer(g_dbus_connection_call_finish(bus, result, error.out()));
  // A desktop without the registry, or refusing it, still answers the
  // rest: it names us by our connection then.
  if (error && !error.matches(G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) &&
      !error.matches(G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) &&
      !error.matches(G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) &&
      !error.matches(G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) && !error.matches(G_IO_ERROR, G_IO_ERROR_CLOSED))
    std::fprintf(stderr, "pellix-toolbar: le portail n'a pas pris notre identifiant: %s\n", error.message());
  Registration* state = registration_of(bus);
  if (!state) return;
  state->done = true;
  // One at a time: a `ready` may drop other waits, or add one.
  while (!state->waiting.empty()) {
    auto first = state->waiting.begin();
    std::function<void()> ready = std::move(first->second);
    state->waiting.erase(first);
    try {
      ready();
    } catch (...) {
      // A portal call that could not be sent has nobody to report to.
    }
  }
}

bool sandboxed() { return g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) || g_getenv("SNAP") != nullptr; }

} // namespace

PortalWait::PortalWait(GDBusConnection* bus, unsigned id) : bus_(make_ref(bus)), id_(id) {}

PortalWait::PortalWait(PortalWait&& other) noexcept
    : bus_(std::move(other.bus_)), id_(std::exchange(other.id_, 0)) {}

PortalWait& PortalWait::operator=(PortalWait&& other) noexcept {
  if (this != &other) {
    reset();
    bus_ = std::move(other.bus_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

PortalWait::~PortalWait() { reset(); }

void PortalWait::reset() {
  if (bus_ && id_)
    if (Registration* state = registration_of(bus_.get())) state->waiting.erase(id_);
  bus_.reset();
  id_ = 0;
}

PortalWait after_portal_registration(GDBusConnection* bus, std::function<void()> ready) {
  Registration* state = registration_of(bus);
  if (!state) {
    state = new Registration{};
    g_object_set_data_full(G_OBJECT(bus), kStateKey, state, free_registration);
    if (sandboxed()) {
      state->done = true;
    } else {
      GVariantBuilder options;
      g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
      g_dbus_connection_call(bus, kPortal, kPortalPath, kRegistry, "Register",
                             g_variant_new("(sa{sv})", kIdentifier, &options), nullptr, G_DBUS_CALL_FLAGS_NONE,
                             kRegisterTimeoutMs, nullptr, registered_cb, nullptr);
    }
  }
  if (state->done) {
    ready();
    return {};
  }
  unsigned id = ++state->next_id;
  state->waiting.emplace(id, std::move(ready));
  return PortalWait(bus, id);
}

} // namespace pellix::shell
