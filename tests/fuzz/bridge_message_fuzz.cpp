// Any text a page can post to the bridge: read without a crash, refused
// or read into a message whose parts are what the text held.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/bridge_message.h"

using namespace pellix;
using namespace pellix::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = read_bridge_message(text, "t");
  if (!message) {
    if (message.error().message.empty()) std::abort();
    return 0;
  }
  // Only a message carrying the token is read.
  if (message->body.value("token", Json()) != Json("t")) std::abort();
  (void)message->body.dump(-1, ' ', false, Json::error_handler_t::replace);
  (void)message->args.dump(-1, ' ', false, Json::error_handler_t::replace);
  return 0;
}
