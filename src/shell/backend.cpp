/*
 * Settles which windowing system GDK may open. select_backend gathers the session's facts, probes
 * the compositor only when they leave the question open, and passes them to choose_backend; the
 * result stays in `chosen` for current_backend.
 */
#include "shell/backend.h"

#include <gdk/gdk.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace pellix::shell {

namespace {

Backend chosen = Backend::X11;

void global_cb(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) noexcept {
  if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(data) = true;
}

void global_remove_cb(void*, wl_registry*, uint32_t) noexcept {}

// Asks the compositor for its globals on a connection of our own, closed
// again before GTK opens its own.
bool compositor_has_layer_shell() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  bool found = false;
  static const wl_registry_listener listener{global_cb, global_remove_cb};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &found);
  // Blocks until the compositor has handled the registry request, so its globals have reached
  // global_cb; without it `found` would still be false.
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return found;
}

bool nonempty(const char* value) { return value && *value; }

} // namespace

Backend select_backend() {
  SessionFacts facts;
  if (const char* forced = g_getenv("PELLIX_BACKEND")) facts.forced = forced;
  const char* session = g_getenv("XDG_SESSION_TYPE");
  facts.wayland_session = nonempty(g_getenv("WAYLAND_DISPLAY")) || (session && std::strcmp(session, "wayland") == 0);
  if (facts.wayland_session && facts.forced.empty()) facts.layer_shell = compositor_has_layer_shell();
  BackendChoice choice = choose_backend(facts);
  chosen = choice.backend;
  // Layer shell allows Wayland alone, as does a forced "x11" X11 alone. Otherwise "x11,*" tries
  // X11 first and then whatever else GDK has, so the back end opened may differ from `chosen`.
  gdk_set_allowed_backends(chosen == Backend::LayerShell ? "wayland" : facts.forced == "x11" ? "x11" : "x11,*");
  std::fprintf(stderr, "pellix-toolbar: back end %s\n", choice.reason.c_str());
  return chosen;
}

Backend current_backend() { return chosen; }

} // namespace pellix::shell
