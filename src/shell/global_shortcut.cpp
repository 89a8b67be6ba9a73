#include "shell/global_shortcut.h"

#include <gtk/gtk.h>
#include <keybinder.h>

#include <cstdlib>
#include <memory>

#include "shell/backend.h"
#include "core/glib_ptr.h"
#include "shell/shortcut_portal.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib's macro of that name would hide ours.
#undef Status
#endif

namespace pellix::shell {

namespace {

constexpr const char* kTaken = "raccourci déjà pris par un autre programme: ";
constexpr const char* kBindInDesktop =
    "ce bureau ne donne pas de raccourci global aux programmes: liez « pellix-toolbar --focus » à une touche dans ses "
    "réglages";

bool x11_display() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

// The portal's answer other than "bound", as the refusal's code.
ErrorCode refusal_code(const std::string& status) {
  if (status == "absent") return ErrorCode::ShortcutDesktop;
  if (status == "timeout") return ErrorCode::ShortcutTimeout;
  return ErrorCode::ShortcutRefused;
}

} // namespace

DesktopShortcut::DesktopShortcut(std::function<void()> pressed, std::function<void()> changed)
    : pressed_(std::move(pressed)), changed_(std::move(changed)) {}

DesktopShortcut::~DesktopShortcut() {
  if (!grabbed_.empty()) keybinder_unbind(grabbed_.c_str(), pressed_cb);
}

void DesktopShortcut::start(const std::string& accelerator, const ShortcutBound& usable) {
  const char* forced = std::getenv("PELLIX_SHORTCUT_ROUTE");
  std::string route = forced && *forced ? forced : "";
  if (route != "portal" && route != "x11")
    // On a native Wayland display no client sees the keys of another.
    route = current_backend() == Backend::X11 && x11_display() ? "x11" : "portal";
  state_ = {accelerator, route, "", "", "", std::nullopt};
  if (!usable) {
    state_.status = "invalid";
    state_.message = usable.error().message;
    state_.code = usable.error().code;
  }
  if (route == "x11") {
    keybinder_init();
    if (!usable) return;
    if (auto grabbed = grab(accelerator); !grabbed) {
      state_.status = grabbed.error().code == ErrorCode::ShortcutTaken ? "taken" : "invalid";
      state_.message = grabbed.error().message;
      state_.code = grabbed.error().code;
    } else {
      state_.status = "bound";
    }
    return;
  }
  // GApplication asked for the same shared connection at start: no new wait.
  auto bus = take_ref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  portal_ = std::make_unique<ShortcutPortal>(
      bus.get(), [this] { pressed_(); },
      [this](const std::string& trigger) {
        state_.trigger = trigger;
        changed_();
      });
  if (usable) bind_portal(accelerator, true, nullptr);
}

bool DesktopShortcut::has_key(const std::string& name) const {
  guint keyval = gdk_keyval_from_name(name.c_str());
  if (keyval == 0 || keyval == GDK_KEY_VoidSymbol) return false;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return false;
  GdkKeymapKey* found = nullptr;
  gint count = 0;
  // A name no key gives (F35 on most keyboards) cannot be grabbed: the grab
  // would fail as if another program held it.
  bool given = gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &found, &count) &&
               count > 0;
  Owned<GdkKeymapKey, g_free> held(found);
  return given;
}

void DesktopShortcut::bind(const std::string& accelerator, std::move_only_function<void(ShortcutBound)> done) {
  if (state_.route == "x11") {
    auto grabbed = grab(accelerator);
    if (grabbed) state_ = {accelerator, "x11", "bound", "", "", std::nullopt};
    done(std::move(grabbed));
    return;
  }
  if (state_.route == "desktop") {
    done(std::unexpected(ShortcutRefusal{ErrorCode::ShortcutDesktop, kBindInDesktop}));
    return;
  }
  bind_portal(accelerator, false, std::move(done));
}

void DesktopShortcut::bind_portal(const std::string& accelerator, bool at_start,
                                  std::move_only_function<void(ShortcutBound)> done) {
  if (at_start) state_.status = "pending";
  // Shared: the portal may answer twice (first "timeout", later the answer).
  auto reply = std::make_shared<std::move_only_function<void(ShortcutBound)>>(std::move(done));
  portal_->bind(accelerator, at_start, [this, accelerator, at_start, reply](const ShortcutPortal::Outcome& outcome) {
    bool bound = outcome.status == "bound";
    bool absent = outcome.status == "absent";
    // A change that fails leaves the state of the binding that stays.
    if (bound || at_start) {
      state_.route = absent ? "desktop" : "portal";
      state_.accelerator = accelerator;
      state_.status = bound ? "bound" : absent ? "unbound" : outcome.status;
      state_.trigger = outcome.trigger;
      state_.message = absent ? kBindInDesktop : outcome.message;
      state_.code = bound ? std::nullopt : std::optional(refusal_code(outcome.status));
    }
    if (*reply) {
      auto settle = std::exchange(*reply, nullptr);
      if (bound)
        settle({});
      else
        settle(std::unexpected(ShortcutRefusal{refusal_code(outcome.status), absent ? kBindInDesktop : outcome.message}));
    } else {
      changed_();
    }
  });
}

ShortcutBound DesktopShortcut::grab(const std::string& accelerator) {
  if (!keybinder_supported())
    return std::unexpected(ShortcutRefusal{ErrorCode::ShortcutUnavailable, "raccourci global indisponible sur ce bureau"});
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
  // The check before it has refused what GTK cannot read; kept as the last guard.
  if (key == 0) return std::unexpected(ShortcutRefusal{ErrorCode::ShortcutInvalid, "raccourci invalide: " + accelerator});
  if (accelerator == grabbed_) return {};
  // Grabbed before the old one is let go, so that a refused combination
  // leaves the working one in place.
  if (!keybinder_bind(accelerator.c_str(), pressed_cb, this))
    return std::unexpected(ShortcutRefusal{ErrorCode::ShortcutTaken, kTaken + accelerator});
  if (!grabbed_.empty()) keybinder_unbind(grabbed_.c_str(), pressed_cb);
  grabbed_ = accelerator;
  return {};
}

void DesktopShortcut::pressed_cb(const char*, void* self) noexcept {
  try {
    static_cast<DesktopShortcut*>(self)->pressed_();
  } catch (...) {
    // A key press has nobody to report to.
  }
}

} // namespace pellix::shell
