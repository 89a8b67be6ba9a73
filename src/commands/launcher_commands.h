// The application name check and allow-list, shared by open_app, app_icon
// and whatever else must refuse program names the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellix {

inline constexpr std::size_t kMaxAppNameBytes = 64;

// The name with its Unicode white space trimmed when it passes the check:
// 1 to 64 bytes of ASCII letters, digits, space, '+', '-', '.' and '_'.
std::optional<std::string_view> checked_app_name(std::string_view name);

inline constexpr const char* kAppNotFound = "programme introuvable";
inline constexpr const char* kIconNotFound = "icône introuvable";

std::string lower_ascii(std::string_view text);

// Whether a checked name, in any case, is one of the fixed names that
// have a role (services/app_roles.h).
bool is_allowed_app(std::string_view checked_name);

} // namespace pellix
