#include "shell/process_environment.h"

#include <EGL/egl.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace pellix::shell {

namespace {

struct Variable {
  const char* name;
  const char* ours;  // nullptr: not set by us, only given back
};

constexpr std::array kVariables{
    Variable{"Malloc", "1"},
    Variable{"GDK_GL", "disable"},
    Variable{"GDK_BACKEND", nullptr},
    Variable{"LANGUAGE", nullptr},
    Variable{"LC_ALL", nullptr},
    Variable{"LC_MESSAGES", nullptr},
    Variable{"LC_CTYPE", nullptr},
    Variable{"LANG", nullptr},
};

// The locale's variables that GLib and the C library read for the
// language and the character set.
constexpr std::array kLocaleVariables{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"};

// What the bar itself was started with, meaningful to it alone: its own
// startup notification (X11) or activation token (Wayland), and its place
// in the session's restore. A program the bar starts gets a fresh startup
// id from the launch context, or none.
constexpr std::array kOwnStart{"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", "DESKTOP_AUTOSTART_ID"};

using UserValues = std::array<std::optional<std::string>, kVariables.size()>;

// The user's values, read before main changes anything.
const UserValues kUserValues = [] {
  UserValues values;
  for (std::size_t i = 0; i < kVariables.size(); ++i)
    if (const char* value = std::getenv(kVariables[i].name)) values[i] = value;
  return values;
}();

// libglvnd reads its list of EGL vendors once, at the first EGL call of the
// process: make that call while the list names a file that cannot exist, and
// every later EGL call here finds no driver. The variable goes back to the
// user's value at once, before any web process is started.
void keep_egl_drivers_out() {
  constexpr const char* kVendorFiles = "__EGL_VENDOR_LIBRARY_FILENAMES";
  const char* user = std::getenv(kVendorFiles);
  std::optional<std::string> saved = user ? std::optional<std::string>(user) : std::nullopt;
  setenv(kVendorFiles, "/dev/null/none.json", 1);
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (saved)
    setenv(kVendorFiles, saved->c_str(), 1);
  else
    unsetenv(kVendorFiles);
}

} // namespace

void prepare_process_environment() {
  for (const Variable& variable : kVariables)
    if (variable.ours) setenv(variable.name, variable.ours, 1);
  for (const char* name : kLocaleVariables)
    if (const char* value = std::getenv(name); value && !g_utf8_validate(value, -1, nullptr)) unsetenv(name);
  keep_egl_drivers_out();
}

void give_back_user_environment(GAppLaunchContext* context) {
  for (std::size_t i = 0; i < kVariables.size(); ++i) {
    if (kUserValues[i])
      g_app_launch_context_setenv(context, kVariables[i].name, kUserValues[i]->c_str());
    else
      g_app_launch_context_unsetenv(context, kVariables[i].name);
  }
  // GIO sets the launch's own startup id after the context's environment.
  for (const char* name : kOwnStart) g_app_launch_context_unsetenv(context, name);
}

gchar** user_environment() {
  gchar** environment = g_get_environ();
  for (std::size_t i = 0; i < kVariables.size(); ++i) {
    environment = kUserValues[i] ? g_environ_setenv(environment, kVariables[i].name, kUserValues[i]->c_str(), TRUE)
                                 : g_environ_unsetenv(environment, kVariables[i].name);
  }
  for (const char* name : kOwnStart) environment = g_environ_unsetenv(environment, name);
  return environment;
}

} // namespace pellix::shell
