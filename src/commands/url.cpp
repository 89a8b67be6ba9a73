// Web addresses from the page go to the desktop's default browser, and only
// web addresses (core/url_policy.h): no file:, javascript: or custom schemes.
#include "commands/commands.h"
#include "core/url_policy.h"
#include "services/text.h"

namespace pellix {

namespace {

Result<Json> open_url(Context& ctx, const Args& args) {
  std::string_view url = trim_unicode_space(args.str("url"));
  switch (judge_url(url, UrlRoad::Command)) {
  case UrlVerdict::Open: break;
  case UrlVerdict::BadScheme: return fail("protocole non autorisé");
  case UrlVerdict::BadLength:
  case UrlVerdict::BadCharacter: return fail("url invalide");
  }
  if (auto opened = ctx.app.opener().open_url(std::string(url)); !opened) return fail(opened.error());
  return Json(nullptr);
}

} // namespace

void register_url_commands(Dispatcher& d) { d.add({"open_url", {{"url", ArgType::String}}, open_url, {}}); }

} // namespace pellix
