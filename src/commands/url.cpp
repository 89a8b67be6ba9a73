// Web addresses from the page go to the desktop's default browser, and only
// web addresses (core/url_policy.h): no file:, javascript: or custom schemes.
#include "commands/commands.h"
#include "core/url_policy.h"
#include "services/text.h"

namespace pellix {

namespace {

Answer open_url(Context& ctx, const Args& args) {
  std::string_view url = trim_unicode_space(args.str("url"));
  switch (judge_url(url, UrlRoad::Command)) {
  case UrlVerdict::Open: break;
  case UrlVerdict::BadScheme: return fail(ErrorCode::BadScheme, "protocole non autorisé");
  case UrlVerdict::BadLength:
  case UrlVerdict::BadCharacter: return fail(ErrorCode::BadUrl, "url invalide");
  }
  if (auto opened = ctx.app.opener().open_url(std::string(url)); !opened) return fail(ErrorCode::Opener, opened.error());
  return Json(nullptr);
}

// A link the user clicked (the injected click listener): any scheme of the
// table, which the opener service checks itself.
Answer open_link(Context& ctx, const Args& args) {
  if (auto opened = ctx.app.opener().open_url(args.str("url")); !opened) return fail(ErrorCode::Opener, opened.error());
  return Json(nullptr);
}

} // namespace

void register_url_commands(Dispatcher& d) {
  d.add({"open_url", {{"url", ArgType::String}}, open_url, {}});
  d.add({"open_link", {{"url", ArgType::String}}, open_link, {}});
}

} // namespace pellix
