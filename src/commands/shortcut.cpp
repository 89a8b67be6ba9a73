// The global shortcut's combination: stored in the configuration folder so
// that the host binds it at start, before any page runs, and changed from
// the settings panel.
#include <filesystem>

#include "commands/commands.h"
#include "services/stored_file.h"
#include "services/text.h"

namespace pellix {

namespace {

// A combination is a few dozen bytes; a longer file is not one.
constexpr long kMaxShortcutFileBytes = 256;
constexpr std::size_t kMaxAcceleratorBytes = 64;

Result<std::string> shortcut_file(App& app) {
  auto dir = app.config_dir();
  if (!dir) return fail(dir.error());
  return (std::filesystem::path(*dir) / kShortcutFile).string();
}

Status write_shortcut(App& app, const std::string& accelerator) {
  auto path = shortcut_file(app);
  if (!path) return fail("config dir: " + path.error());
  return replace_file(*path, accelerator + "\n");
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

Result<Json> get_shortcut(GlobalShortcut& shortcut) { return shortcut_json(shortcut.state()); }

void set_shortcut(GlobalShortcut& shortcut, Context& ctx, const Args& args, Reply reply) {
  const std::string& accelerator = args.str("accelerator");
  if (!plausible_accelerator(accelerator)) {
    std::move(reply)(fail("raccourci invalide: " + quoted_name(accelerator)));
    return;
  }
  shortcut.bind(accelerator, [&app = ctx.app, &shortcut, accelerator, reply = std::move(reply)](Status bound) mutable {
    if (!bound) return std::move(reply)(fail(bound.error()));
    // The new combination works from now on; only the next start would
    // miss it, which is what the user must hear.
    if (auto stored = write_shortcut(app, accelerator); !stored)
      return std::move(reply)(fail("raccourci actif mais non enregistré: " + stored.error()));
    std::move(reply)(shortcut_json(shortcut.state()));
  });
}

} // namespace

bool plausible_accelerator(std::string_view text) {
  if (text.empty() || text.size() > kMaxAcceleratorBytes) return false;
  std::size_t modifiers = 0;
  while (!text.empty() && text.front() == '<') {
    auto close = text.find('>');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : text.substr(1, close - 1))
      if (!is_name_char(c)) return false;
    ++modifiers;
    text.remove_prefix(close + 1);
  }
  if (modifiers == 0 || text.empty()) return false;
  for (char c : text)
    if (!is_name_char(c)) return false;
  return true;
}

std::string stored_shortcut(App& app) {
  auto path = shortcut_file(app);
  if (!path) return kDefaultShortcut;
  auto content = read_regular_file(*path, kMaxShortcutFileBytes);
  if (!content || !is_valid_utf8(*content)) return kDefaultShortcut;
  std::string accelerator(trim_unicode_space(*content));
  return plausible_accelerator(accelerator) ? accelerator : kDefaultShortcut;
}

Json shortcut_json(const ShortcutState& state) {
  return Json{{"accelerator", state.accelerator}, {"route", state.route},     {"status", state.status},
              {"trigger", state.trigger},         {"message", state.message}};
}

void announce_shortcut(App& app, const GlobalShortcut& shortcut) {
  if (Window* bar = app.window("main")) bar->notify_page(kShortcutStateEvent, shortcut_json(shortcut.state()));
}

void register_shortcut_commands(Dispatcher& d, GlobalShortcut& shortcut) {
  d.add({"get_shortcut", {}, [&shortcut](Context&, const Args&) { return get_shortcut(shortcut); }, {}});
  d.add({.name = "set_shortcut",
         .args = {{"accelerator", ArgType::String}},
         .sync = nullptr,
         .async = nullptr,
         .deferred = [&shortcut](Context& ctx, const Args& args, Reply reply) {
           set_shortcut(shortcut, ctx, args, std::move(reply));
         }});
}

} // namespace pellix
