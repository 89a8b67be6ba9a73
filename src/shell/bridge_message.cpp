/*
 * Turns a page's JSON text into a BridgeMessage. No field is used before the token matches, and
 * command and arguments are filled only for kInvoke; for another op they stay empty and null.
 */
#include "shell/bridge_message.h"

#include "core/json_reader.h"

namespace pellix::shell {

std::expected<BridgeMessage, Failure> read_bridge_message(std::string_view text, std::string_view token) {
  auto read = read_json<Json>(text);
  if (!read) {
    switch (read.error().refusal) {
    case JsonRefusal::TooLong:
      return fail(ErrorCode::BadMessage, "message trop long");
    case JsonRefusal::TooDeep:
      return fail(ErrorCode::BadMessage, "message trop imbriqué");
    case JsonRefusal::Unreadable:
      break;
    }
    return fail(ErrorCode::BadMessage, "message illisible: " + read.error().detail);
  }
  Json body = std::move(*read);
  auto sent = body.is_object() ? body.find("token") : body.end();
  // The type is tested before get_ref, which throws on a value that is not a string.
  if (!body.is_object() || sent == body.end() || !sent->is_string() || sent->get_ref<const std::string&>() != token)
    return fail(ErrorCode::NotAllowed, "origine non autorisée");

  BridgeMessage message;
  if (auto op = body.find("op"); op != body.end() && op->is_string()) message.op = op->get<std::string>();
  if (message.op == kInvoke) {
    if (auto cmd = body.find("cmd"); cmd != body.end() && cmd->is_string()) message.command = cmd->get<std::string>();
    // Moving leaves a null "args" in the body. The body itself is moved last, as these iterators
    // point into it.
    if (auto args = body.find("args"); args != body.end())
      message.args = std::move(*args);
    else
      message.args = Json::object();
  }
  message.body = std::move(body);
  return message;
}

} // namespace pellix::shell
