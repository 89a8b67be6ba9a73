#include "core/json_reader.h"

namespace pellix {

namespace {

struct TooDeep {};

std::string parse_error_text(const std::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception.")) {
    if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

} // namespace

template <typename JsonValue> std::expected<JsonValue, JsonReadError> read_json(std::string_view text) {
  if (text.size() > kMaxJsonBytes) return std::unexpected(JsonReadError{JsonRefusal::TooLong, {}});
  try {
    // The callback sees every opening bracket before the value is built and
    // stops the parse at the limit; the parser itself keeps no recursion.
    // Its depth is the number of levels already open.
    return JsonValue::parse(text, [](int depth, typename JsonValue::parse_event_t event, JsonValue&) {
      if ((event == JsonValue::parse_event_t::object_start || event == JsonValue::parse_event_t::array_start) &&
          depth >= kMaxJsonDepth)
        throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return std::unexpected(JsonReadError{JsonRefusal::TooDeep, {}});
  } catch (const std::exception& e) {
    return std::unexpected(JsonReadError{JsonRefusal::Unreadable, parse_error_text(e)});
  }
}

template std::expected<Json, JsonReadError> read_json<Json>(std::string_view);
template std::expected<nlohmann::json, JsonReadError> read_json<nlohmann::json>(std::string_view);

} // namespace pellix
