// Program buttons start programs through xdg-open, limited to a fixed list
// of names so that the page can never start an arbitrary command.
#include "commands/launcher.h"

#include <algorithm>
#include <string>

#include "commands/commands.h"
#include "services/text.h"

namespace pellix {

const std::array<std::string_view, 38> kAllowedApps = {
    "cmd.exe",      "powershell.exe", "calc.exe",      "notepad.exe",  "snippingtool.exe", "explorer.exe",
    "taskmgr.exe",  "control.exe",    "mspaint.exe",   "cleanmgr.exe", "charmap.exe",      "osk.exe",
    "magnify.exe",  "chrome.exe",     "msedge.exe",    "firefox.exe",  "brave.exe",        "opera.exe",
    "vivaldi.exe",  "winword.exe",    "excel.exe",     "powerpnt.exe", "outlook.exe",      "onenote.exe",
    "notepad++.exe", "spotify.exe",   "discord.exe",   "slack.exe",    "zoom.exe",         "teams.exe",
    "telegram.exe", "whatsapp.exe",   "vlc.exe",       "potplayer.exe", "obs64.exe",       "code.exe",
    "code.cmd",     "wt.exe",
};

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

} // namespace

std::optional<std::string_view> checked_app_name(std::string_view name) {
  std::string_view trimmed = trim_unicode_space(name);
  if (trimmed.empty() || trimmed.size() > kMaxAppNameBytes) return std::nullopt;
  if (!std::all_of(trimmed.begin(), trimmed.end(), is_name_char)) return std::nullopt;
  return trimmed;
}

bool is_allowed_app(std::string_view checked_name) {
  std::string lower(checked_name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return std::find(kAllowedApps.begin(), kAllowedApps.end(), lower) != kAllowedApps.end();
}

namespace {

Result<Json> open_app(Context& ctx, const Args& args) {
  auto name = checked_app_name(args.str("appName"));
  if (!name) return fail("application invalide");
  if (!is_allowed_app(*name)) return fail("application non autorisée");
  // The name goes on in the case the page sent it.
  if (auto started = ctx.app.processes().spawn({"xdg-open", std::string(*name)}); !started)
    return fail(started.error());
  return Json(nullptr);
}

// This platform has no per-program icons; the page draws its generic one.
Result<Json> app_icon(Context&, const Args& args) {
  if (!checked_app_name(args.str("appName"))) return fail("application invalide");
  return fail("icône introuvable");
}

} // namespace

void register_launcher_commands(Dispatcher& d) {
  d.add({"open_app", {{"appName", ArgType::String}}, open_app, {}});
  d.add({"app_icon", {{"appName", ArgType::String}}, app_icon, {}});
}

} // namespace pellix
