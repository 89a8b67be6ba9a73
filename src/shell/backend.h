// The windowing back end, chosen once before GTK opens a display.
#pragma once

#include <string>

namespace pellix::shell {

enum class Backend {
  X11,          // X11 first (through XWayland on a Wayland desktop), as GTK allows
  LayerShell,   // native Wayland, the windows being layer surfaces
};

// What the session offers, as read from the environment and the compositor.
struct SessionFacts {
  std::string forced;          // PELLIX_BACKEND: "x11", "wayland" or empty
  bool wayland_session = false;
  bool layer_shell = false;    // the compositor announces zwlr_layer_shell_v1
};

// The choice for those facts, and the one line that says why.
struct BackendChoice {
  Backend backend = Backend::X11;
  std::string reason;
};
BackendChoice choose_backend(const SessionFacts& facts);

// Reads the facts of this session, makes the choice, tells GDK which back
// end it may open and writes the choice on standard error. Call once,
// before gtk_init.
Backend select_backend();

// The back end chosen by select_backend(); X11 before it ran.
Backend current_backend();

} // namespace pellix::shell
