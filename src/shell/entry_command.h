// What a desktop entry's command line runs, as a launch by hand starts it
// (shell/desktop_applications.cpp): no display, no GIO.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "core/platform.h"

namespace pellix::shell {

// The command line of `group` ("Desktop Entry" or "Desktop Action <key>")
// of an entry's key file, its field codes (%f, %u, %i, %c, %k...) replaced
// as the menus replace them (a local file handed as a path, as GIO hands it),
// split into words; nothing without one. What a launch by hand runs.
std::optional<std::vector<std::string>> command_of(GKeyFile* keys, const char* group, const DesktopFile& entry,
                                                   const std::vector<std::string>& uris);

} // namespace pellix::shell
