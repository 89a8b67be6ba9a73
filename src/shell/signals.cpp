#include "shell/signals.h"

#include <csignal>

#include <glib-unix.h>

namespace pellix::shell {

namespace {

gboolean signal_cb(gpointer data) noexcept {
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (...) {
    // The loop must go on; a second signal tries again.
  }
  return G_SOURCE_CONTINUE;
}

} // namespace

void quit_on_signals(std::function<void()> quit) {
  // Kept for the life of the process, as the sources are.
  auto* shared = new std::function<void()>(std::move(quit));
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, signal_cb, shared);
}

} // namespace pellix::shell
