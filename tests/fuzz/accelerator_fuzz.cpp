// Any text asked as the global shortcut, or found in its file: the one
// check never crashes, gives every refusal a known reason and its words,
// and accepts only what the stored file can be read back as.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/commands.h"
#include "fakes.h"

using namespace pellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const pellix::testing::FakeGlobalShortcut keys;
  static constexpr ErrorCode kCodes[] = {ErrorCode::ShortcutInvalid,  ErrorCode::ShortcutModifier,
                                         ErrorCode::ShortcutNeedModifier, ErrorCode::ShortcutNeedKey,
                                         ErrorCode::ShortcutReserved, ErrorCode::ShortcutUnknownKey};
  std::string_view text(reinterpret_cast<const char*>(data), size);

  auto usable = check_accelerator(text, keys);
  if (usable) {
    // Accepted means stored and bound again at the next start.
    if (!plausible_accelerator(text)) std::abort();
    return 0;
  }
  if (std::find(std::begin(kCodes), std::end(kCodes), usable.error().code) == std::end(kCodes)) std::abort();
  if (usable.error().message.empty()) std::abort();
  return 0;
}
