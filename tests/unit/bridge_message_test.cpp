/*
 * Feeds message texts to read_bridge_message with the expected token and checks either the refusal
 * or the fields read out. Two helpers build the texts, so that a case can nest or break the
 * arguments while the rest of the message stays valid. The depth limit is tested from both sides.
 * The last test covers how long names are shortened before an error message repeats them.
 */
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "core/args.h"
#include "core/json_reader.h"
#include "shell/bridge_message.h"

using namespace pellix;
using namespace pellix::shell;

namespace {

// Some raw-string cases below spell this value out, so they must change with it: they show that
// the right token outside an object's "token" field is still refused.
constexpr const char* kToken = "5f0c2a1e-token";

// Wraps inner in depth pairs, so nested(2, "[", "]", "1") gives [[1]]. It loops rather than
// recurses, as depths reach 100000 here.
std::string nested(std::size_t depth, const std::string& open, const std::string& close, const std::string& inner) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// The arguments are pasted in unescaped, which lets broken JSON through; with the token correct, a
// refusal comes from the arguments.
std::string invoke_with_args(const std::string& args) {
  return std::string(R"({"token":")") + kToken + R"(","op":"invoke","cmd":"get_config","args":)" + args + "}";
}

TEST(BridgeMessage, HostileMessagesAreRefusedWithTheirOwnError) {
  struct Case {
    const char* what;
    std::string text;
    ErrorCode code;
    // Among bad messages, which refusal: the whole text, or its beginning
    // when it ends with ':'.
    std::string error;
  };
  // Faults of the text itself give BadMessage even when no token can be read, as in "deep before
  // the token" and "not JSON". Readable JSON without the right token gives NotAllowed; the empty
  // error in those rows leaves the wording unchecked.
  const Case cases[] = {
      // Deep enough to overflow the stack of a recursive parse or copy.
      {"deep arrays", invoke_with_args(nested(100000, "[", "]", "")), ErrorCode::BadMessage, "message trop imbriqué"},
      {"deep objects", invoke_with_args(nested(100000, R"({"a":)", "}", "1")), ErrorCode::BadMessage, "message trop imbriqué"},
      {"deep before the token", nested(60000, "[", "]", ""), ErrorCode::BadMessage, "message trop imbriqué"},
      {"deep and unclosed", invoke_with_args(std::string(200000, '[')), ErrorCode::BadMessage, "message trop imbriqué"},
      {"huge", invoke_with_args("\"" + std::string(kMaxJsonBytes, 'x') + "\""), ErrorCode::BadMessage, "message trop long"},
      {"lone high surrogate", invoke_with_args(R"({"x":"\ud800"})"), ErrorCode::BadMessage, "message illisible:"},
      {"lone low surrogate", invoke_with_args(R"("\udc00")"), ErrorCode::BadMessage, "message illisible:"},
      {"invalid UTF-8", invoke_with_args("\"\xff\xfe\""), ErrorCode::BadMessage, "message illisible:"},
      {"not JSON", "token", ErrorCode::BadMessage, "message illisible:"},
      {"empty", "", ErrorCode::BadMessage, "message illisible:"},
      {"token of the wrong type", R"({"token":42,"op":"invoke","cmd":"get_config"})", ErrorCode::NotAllowed, ""},
      {"token as an object", R"({"token":{"a":1},"op":"invoke"})", ErrorCode::NotAllowed, ""},
      {"token null", R"({"token":null,"op":"invoke"})", ErrorCode::NotAllowed, ""},
      {"missing token", R"({"op":"invoke","cmd":"get_config"})", ErrorCode::NotAllowed, ""},
      {"another token", R"({"token":"guess","op":"invoke"})", ErrorCode::NotAllowed, ""},
      {"not an object", R"(["5f0c2a1e-token"])", ErrorCode::NotAllowed, ""},
      {"a string", R"("5f0c2a1e-token")", ErrorCode::NotAllowed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = read_bridge_message(c.text, kToken);
    ASSERT_FALSE(got);
    const std::string& message = got.error().message;
    EXPECT_EQ(code_name(got.error().code), code_name(c.code)) << message;
    if (c.error.ends_with(':'))
      EXPECT_TRUE(message.starts_with(c.error)) << message;
    else if (!c.error.empty())
      EXPECT_EQ(message, c.error);
    EXPECT_FALSE(message.empty());
    // nlohmann/json puts "json.exception" in its exception texts, which must not leak into the
    // answer.
    EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
  }
}

TEST(BridgeMessage, NestingUpToTheLimitIsAccepted) {
  // The message object is one level; its arguments fill the rest.
  auto deepest = read_bridge_message(invoke_with_args(nested(kMaxJsonDepth - 1, "[", "]", "")), kToken);
  ASSERT_TRUE(deepest) << deepest.error().message;
  // One level more: kMaxJsonDepth arrays inside the message object make kMaxJsonDepth + 1.
  auto beyond = read_bridge_message(invoke_with_args(nested(kMaxJsonDepth, "[", "]", "")), kToken);
  ASSERT_FALSE(beyond);
}

TEST(BridgeMessage, InvokeCarriesItsCommandAndArguments) {
  auto got = read_bridge_message(
      std::string(R"({"token":")") + kToken + R"(","op":"invoke","cmd":"open_url","args":{"url":"https://a.example"}})",
      kToken);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->op, "invoke");
  EXPECT_EQ(got->command, "open_url");
  EXPECT_EQ(got->args, Json({{"url", "https://a.example"}}));

  // A command that is not a string reads as an empty name, and absent arguments as an empty
  // object; the message itself is still accepted.
  auto bare = read_bridge_message(std::string(R"({"token":")") + kToken + R"(","op":"invoke","cmd":7})", kToken);
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_EQ(bare->command, "");
  EXPECT_EQ(bare->args, Json::object());

  // Operations other than invoke keep their parameters beside "op", so they are read from body.
  auto operation = read_bridge_message(std::string(R"({"token":")") + kToken + R"(","op":"window.set_position","x":3})",
                                       kToken);
  ASSERT_TRUE(operation) << operation.error().message;
  EXPECT_EQ(operation->op, "window.set_position");
  EXPECT_EQ(operation->body["x"], 3);
}

// The limit is 64 bytes, with the ellipsis added on top. In the "éé" case the text has 67 bytes
// and the first "é" fills bytes 64 and 65, so 63 are kept.
TEST(QuotedName, LongNamesAreCutBetweenCharacters) {
  EXPECT_EQ(quoted_name("get_config"), "get_config");
  EXPECT_EQ(quoted_name(std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(quoted_name(std::string(100000, 'a')), std::string(64, 'a') + "…");
  // "é" is two bytes: a cut inside it moves back before it.
  EXPECT_EQ(quoted_name(std::string(63, 'a') + "éé"), std::string(63, 'a') + "…");
  // A name of a megabyte must not make the error as long: the dispatcher's message shows the same
  // cut.
  EXPECT_EQ(Dispatcher::unknown_command(std::string(1 << 20, 'x')).message,
            "commande inconnue: " + std::string(64, 'x') + "…");
}

} // namespace
