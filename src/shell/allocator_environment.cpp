/*
 * Saves the user's `Malloc` during static initialisation, so that overriding it in this process
 * can later be undone for launched programs.
 */
#include "shell/allocator_environment.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace pellix::shell {

namespace {

constexpr const char* kVariable = "Malloc";

// The user's value, read before main sets ours.
const std::optional<std::string> kUserValue = [] {
  // Copied, as a later setenv may invalidate getenv's pointer; nullopt keeps unset distinct from
  // empty.
  const char* value = std::getenv(kVariable);
  return value ? std::optional<std::string>(value) : std::nullopt;
}();

} // namespace

void use_system_allocator_in_web_processes() { setenv(kVariable, "1", 1); }

void give_back_user_allocator(GAppLaunchContext* context) {
  // Without the explicit unset, the program would inherit our "1".
  if (kUserValue)
    g_app_launch_context_setenv(context, kVariable, kUserValue->c_str());
  else
    g_app_launch_context_unsetenv(context, kVariable);
}

gchar** user_environment() {
  gchar** environment = g_get_environ();
  // Both calls consume the array; only the returned one stays valid.
  return kUserValue ? g_environ_setenv(environment, kVariable, kUserValue->c_str(), TRUE)
                    : g_environ_unsetenv(environment, kVariable);
}

} // namespace pellix::shell
