// Any content of the position file, and the text helpers under it: no
// crash, and what they promise holds (valid UTF-8 out, a position that
// survives its own format).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/placement.h"
#include "services/text.h"

using namespace pellix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (!is_valid_utf8(to_valid_utf8(text))) std::abort();
  std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.size() > text.size()) std::abort();
  for (std::string_view piece : split_unicode_space(text)) {
    if (piece.empty()) std::abort();
    if (auto value = parse_finite_decimal(piece); value && !std::isfinite(*value)) std::abort();
  }

  placement::Point p = placement::parse_bar_position(text);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
  if (!(placement::parse_bar_position(placement::format_bar_position(p)) == p)) std::abort();

  Rect monitor{-1920, 0, 1920, 1080};
  placement::Point at = placement::align_to_edges(p, monitor);
  if (at.x < monitor.x || at.x > monitor.x + placement::kBarSideRoom || at.y < 0 || at.y > 1080 - 64) std::abort();
  return 0;
}
