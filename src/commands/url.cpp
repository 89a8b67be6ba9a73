// Web addresses from the page go to the desktop's default browser, and only
// web addresses: no file:, javascript: or custom schemes.
#include <algorithm>

#include "commands/commands.h"
#include "services/text.h"

namespace pellix {

namespace {

constexpr std::size_t kMinUrlBytes = 6;
constexpr std::size_t kMaxUrlBytes = 2048;

Result<Json> open_url(Context& ctx, const Args& args) {
  std::string_view url = trim_unicode_space(args.str("url"));
  if (url.size() < kMinUrlBytes || url.size() > kMaxUrlBytes) return fail("url invalide");
  if (!url.starts_with("https://") && !url.starts_with("http://")) return fail("protocole non autorisé");
  // A line end, a tab or a NUL would reach the opener as part of the
  // address (a NUL cutting it short); a real address has none.
  if (std::ranges::any_of(url, [](unsigned char c) { return c < 0x20 || c == 0x7F; })) return fail("url invalide");
  if (auto opened = ctx.app.opener().open_url(std::string(url)); !opened) return fail(opened.error());
  return Json(nullptr);
}

} // namespace

void register_url_commands(Dispatcher& d) { d.add({"open_url", {{"url", ArgType::String}}, open_url, {}}); }

} // namespace pellix
