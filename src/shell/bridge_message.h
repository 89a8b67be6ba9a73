// Reading one message of the script bridge with the bounded JSON reader
// (core/json_reader.h), so that no page text can exhaust the stack or the
// memory of the host. Free of GTK so that it is unit tested and fuzzed.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace pellix::shell {

// The one operation a page sends: a command of the dispatcher's table.
inline constexpr std::string_view kInvoke = "invoke";

struct BridgeMessage {
  std::string op;
  // For "invoke": the command's name ("" when absent or not a string) and
  // its arguments (an empty object when absent), moved out of `body`.
  std::string command;
  Json args;
  // The whole message object as read.
  Json body;
};

// Size, then syntax and depth, then shape and token. Every refusal is one
// short text of ours, coded bad_message; a message without this run's token
// (absent, of another type or different) is refused as from a foreign
// origin, coded not_allowed.
std::expected<BridgeMessage, Failure> read_bridge_message(std::string_view text, std::string_view token);

} // namespace pellix::shell
