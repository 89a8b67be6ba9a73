// Where configuration lives, as the XDG base directories say, read from the
// environment as it is at the call: GLib's g_get_user_config_dir() keeps
// its first answer for the whole run, which a test or a changed HOME would
// not see.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace pellix {

// $XDG_CONFIG_HOME when it is absolute, else $HOME/.config (the account's
// home when HOME is unset or empty); an error when no absolute home is known.
Result<std::string> user_config_home();

// $XDG_STATE_HOME when it is absolute, else $HOME/.local/state, the same
// way: what the program keeps for itself (the usage record), not settings.
Result<std::string> user_state_home();

// $XDG_DATA_HOME when it is absolute, else $HOME/.local/share, the same
// way: where the user's own desktop entries live (its applications/).
Result<std::string> user_data_home();

// The absolute entries of a colon-separated list of folders, in order
// ($PATH, the XDG lists): a relative one means the reader's own working
// folder, which is never ours to guess.
std::vector<std::string> absolute_entries(std::string_view list);

// The absolute entries of $XDG_CONFIG_DIRS, most important first, or
// /etc/xdg when it is unset or empty.
std::vector<std::string> system_config_dirs();

// The absolute entries of $XDG_DATA_DIRS, most important first, or
// /usr/local/share and /usr/share when it is unset or empty.
std::vector<std::string> system_data_dirs();

} // namespace pellix
