/*
 * Turns a page's word into a session action by scanning a small constant table.
 */
#include "core/session.h"

#include <utility>

namespace pellix {

std::optional<SessionAction> session_action_named(std::string_view name) {
  constexpr std::pair<std::string_view, SessionAction> kActions[] = {
      {"lock", SessionAction::Lock},       {"logout", SessionAction::Logout}, {"suspend", SessionAction::Suspend},
      {"reboot", SessionAction::Reboot}, {"poweroff", SessionAction::PowerOff},
  };
  for (const auto& [word, action] : kActions)
    if (word == name) return action;
  // No default action: "Lock" or an empty word gives nothing.
  return std::nullopt;
}

} // namespace pellix
