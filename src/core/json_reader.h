// Reading JSON that others wrote (a page's message, a web service's answer):
// bounded in size and nesting before anything is built from it, so that no
// text can exhaust the stack or the memory of the host.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pellix {

// Far beyond any message of our pages (the largest carries a few settings)
// and any weather answer.
inline constexpr std::size_t kMaxJsonBytes = 4u << 20;
// Levels of arrays and objects, the outermost counted; deeper than any real
// text, and shallow enough for a recursive copy or destruction of the value.
inline constexpr int kMaxJsonDepth = 128;

enum class JsonRefusal { TooLong, TooDeep, Unreadable };

struct JsonReadError {
  JsonRefusal refusal;
  // For Unreadable, the parser's own text without its
  // "[json.exception.parse_error.101] " tag; empty otherwise.
  std::string detail;
};

// Size first, then syntax and depth. `JsonValue` is Json (members keep their
// order) or nlohmann::json (members sorted, found in logarithmic time).
template <typename JsonValue> std::expected<JsonValue, JsonReadError> read_json(std::string_view text);

extern template std::expected<Json, JsonReadError> read_json<Json>(std::string_view);
extern template std::expected<nlohmann::json, JsonReadError> read_json<nlohmann::json>(std::string_view);

} // namespace pellix
