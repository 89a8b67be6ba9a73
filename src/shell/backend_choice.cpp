#include "shell/backend.h"

namespace pellix::shell {

BackendChoice choose_backend(const SessionFacts& facts) {
  if (facts.forced == "x11") return {Backend::X11, "x11 (PELLIX_BACKEND)"};
  if (facts.forced == "wayland") return {Backend::LayerShell, "wayland layer-shell (PELLIX_BACKEND)"};
  if (!facts.wayland_session) return {Backend::X11, "x11"};
  if (facts.layer_shell) return {Backend::LayerShell, "wayland layer-shell"};
  // Native Wayland ignores client window positions, and the bar lives by
  // its position: such a desktop gets the bar through XWayland.
  return {Backend::X11, "x11 (the compositor offers no layer shell)"};
}

} // namespace pellix::shell
