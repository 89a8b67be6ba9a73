// The signals a session or a user sends to end a program (SIGTERM, SIGINT,
// SIGHUP), taken in the main loop so that the program ends as "Quitter"
// ends it: exit code 0, its files removed.
#pragma once

#include <functional>

namespace pellix::shell {

// From now on each of the three signals calls `quit` on the main loop.
void quit_on_signals(std::function<void()> quit);

} // namespace pellix::shell
