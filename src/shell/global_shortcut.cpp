#include "shell/global_shortcut.h"

#include <gtk/gtk.h>
#include <keybinder.h>

#include "shell/backend.h"

namespace pellix::shell {

GlobalShortcut::GlobalShortcut(std::function<void()> pressed) : pressed_(std::move(pressed)) {
  if (current_backend() == Backend::X11) keybinder_init();
}

GlobalShortcut::~GlobalShortcut() {
  if (!bound_.empty()) keybinder_unbind(bound_.c_str(), pressed_cb);
}

Status GlobalShortcut::bind(const std::string& accelerator) {
  if (current_backend() != Backend::X11 || !keybinder_supported())
    return fail("raccourci global indisponible sur ce bureau");
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
  if (key == 0) return fail("raccourci invalide: " + accelerator);
  if (accelerator == bound_) return {};
  // Grabbed before the old one is let go, so that a refused combination
  // leaves the working one in place.
  if (!keybinder_bind(accelerator.c_str(), pressed_cb, this))
    return fail("raccourci déjà pris par un autre programme: " + accelerator);
  if (!bound_.empty()) keybinder_unbind(bound_.c_str(), pressed_cb);
  bound_ = accelerator;
  return {};
}

void GlobalShortcut::pressed_cb(const char*, void* self) noexcept {
  try {
    static_cast<GlobalShortcut*>(self)->pressed_();
  } catch (...) {
    // A key press has nobody to report to.
  }
}

} // namespace pellix::shell
