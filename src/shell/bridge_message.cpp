#include "shell/bridge_message.h"


namespace pellix::shell {

namespace {

struct TooDeep {};

// The parser's own text without its "[json.exception.parse_error.101] " tag.
std::string parse_error_text(const std::exception& e) {
  std::string_view what = e.what();
  if (what.starts_with("[json.exception.")) {
    if (auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

} // namespace

Result<BridgeMessage> read_bridge_message(std::string_view text, std::string_view token) {
  if (text.size() > kMaxBridgeMessageBytes) return fail("message trop long");
  Json body;
  try {
    // The callback sees every opening bracket before the value is built and
    // stops the parse at the limit; the parser itself keeps no recursion.
    body = Json::parse(text, [](int depth, Json::parse_event_t event, Json&) {
      if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
          depth >= kMaxBridgeMessageDepth)
        throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    return fail("message trop imbriqué");
  } catch (const std::exception& e) {
    return fail("message illisible: " + parse_error_text(e));
  }
  auto sent = body.is_object() ? body.find("token") : body.end();
  if (!body.is_object() || sent == body.end() || !sent->is_string() || sent->get_ref<const std::string&>() != token)
    return fail(std::string(kForeignOrigin));

  BridgeMessage message;
  if (auto op = body.find("op"); op != body.end() && op->is_string()) message.op = op->get<std::string>();
  if (message.op == kInvoke) {
    if (auto cmd = body.find("cmd"); cmd != body.end() && cmd->is_string()) message.command = cmd->get<std::string>();
    if (auto args = body.find("args"); args != body.end())
      message.args = std::move(*args);
    else
      message.args = Json::object();
  }
  message.body = std::move(body);
  return message;
}

} // namespace pellix::shell
