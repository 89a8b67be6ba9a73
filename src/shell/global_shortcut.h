// A key combination that reaches the program wherever the keyboard is: on
// X11 a key grab; on a native Wayland desktop the desktop's GlobalShortcuts
// portal when it has one; otherwise nothing the program can bind, and the
// user binds `pellix-toolbar --focus` in the desktop's own settings.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/platform.h"

namespace pellix::shell {

class ShortcutPortal;

class DesktopShortcut final : public GlobalShortcut {
public:
  // `pressed` runs on the main thread at each press; `changed` when the
  // state changes by itself (the portal answered late, or never did, or
  // the user changed the trigger in the desktop's settings).
  DesktopShortcut(std::function<void()> pressed, std::function<void()> changed);
  ~DesktopShortcut() override;
  DesktopShortcut(const DesktopShortcut&) = delete;
  DesktopShortcut& operator=(const DesktopShortcut&) = delete;

  // Chooses the route for this display (PELLIX_SHORTCUT_ROUTE=portal|x11
  // forces one) and binds `accelerator` unless `usable` says why not, in
  // which case nothing is bound and the state tells it. Needs GTK
  // initialised; never waits for the desktop.
  void start(const std::string& accelerator, const ShortcutBound& usable);

  ShortcutState state() const override { return state_; }
  bool has_key(const std::string& name) const override;
  void bind(const std::string& accelerator, std::move_only_function<void(ShortcutBound)> done) override;

private:
  static void pressed_cb(const char* keystring, void* self) noexcept;
  ShortcutBound grab(const std::string& accelerator);
  void bind_portal(const std::string& accelerator, bool at_start,
                   std::move_only_function<void(ShortcutBound)> done);

  std::function<void()> pressed_;
  std::function<void()> changed_;
  ShortcutState state_;
  // The X11 grab held now; empty when none is.
  std::string grabbed_;
  std::unique_ptr<ShortcutPortal> portal_;
};

} // namespace pellix::shell
