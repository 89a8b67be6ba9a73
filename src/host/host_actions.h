// What the requests from outside do to the running bar: a second start's
// command line, `gapplication action`, a key bound in the desktop's settings.
#pragma once

#include <string>

#include "core/platform.h"

namespace pellix {

// "show" reveals the bar, "focus" does what the global shortcut does
// (focus_search), "hide" hides it, "toggle" does
// whichever of the two changes something, "quit" ends the program with 0.
// Any other name is ignored.
void desktop_action(App& app, const std::string& action);

} // namespace pellix
