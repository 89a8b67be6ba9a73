// Registration of the command bodies with the dispatcher, one group per
// concern. Each group adds only commands whose bodies are complete.
#pragma once

#include "commands/dispatcher.h"

namespace pellix {

// Shows, focuses and raises the bar window, then closes the splash window,
// ignoring every failure. Safe to run any number of times.
void bar_reveal(App& app);

// minimize_window, toggle_always_on_top, window_control, close_window,
// splash_done, close_splash.
void register_window_commands(Dispatcher& dispatcher);

} // namespace pellix
