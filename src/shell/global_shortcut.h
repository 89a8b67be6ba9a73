// A key combination that reaches the program wherever the keyboard is:
// an X11 key grab. (A native Wayland desktop gives no such grab to a
// client; there the desktop's own shortcut settings run the program's
// focus action instead.)
#pragma once

#include <functional>
#include <string>

#include "core/result.h"

namespace pellix::shell {

class GlobalShortcut {
public:
  // `pressed` runs on the main thread at each press.
  explicit GlobalShortcut(std::function<void()> pressed);
  ~GlobalShortcut();
  GlobalShortcut(const GlobalShortcut&) = delete;
  GlobalShortcut& operator=(const GlobalShortcut&) = delete;

  // Binds `accelerator` (GTK's notation, "<Ctrl><Alt>space") in place of
  // the current one. When it cannot be had (another program holds it, or
  // the desktop gives no grabs), the current binding stays.
  Status bind(const std::string& accelerator);
  // The combination bound now; empty when none is.
  const std::string& accelerator() const { return bound_; }

private:
  static void pressed_cb(const char* keystring, void* self) noexcept;
  std::function<void()> pressed_;
  std::string bound_;
};

} // namespace pellix::shell
