// The fixed names of program buttons ("calc.exe", "explorer.exe"), which
// the page may always ask for, and the role each stands for: how the
// program that plays it here is found among the entries the menus show.
// This table is the allow-list: a fixed name is one that has a role.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "services/desktop_entries.h"

namespace pellix {

// The fixed names, in the order of the role table.
std::vector<std::string_view> role_names();
// Whether a name in lower case is one of them.
bool is_role_name(std::string_view lower_name);

// The entry that plays the role of a fixed name in lower case: the first
// step of its role that finds a shown entry wins. Default handlers come
// from the mimeapps.list files of `folders`.
std::optional<ResolvedApp> resolve_role(const std::vector<DesktopEntry>& entries, std::string_view lower_name,
                                        const DesktopFolders& folders);

} // namespace pellix
