// The global shortcut's combination: stored in the configuration folder so
// that the host binds it at start, before any page runs, and changed from
// the settings panel.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "commands/commands.h"
#include "core/stored_file.h"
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

bool is_key_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

enum Modifier : unsigned { kControl = 1, kAlt = 2, kShift = 4, kSuper = 8 };

// The modifiers a shortcut may use, by the names GTK reads. Num Lock
// (Mod2) and Caps Lock (Lock) are states, not modifiers: a combination
// with them works only while the light is on. Meta, Hyper, Mod3 and Mod5
// are not on most keyboards.
constexpr std::pair<std::string_view, unsigned> kModifiers[] = {
    {"Control", kControl}, {"Ctrl", kControl}, {"Primary", kControl}, {"Alt", kAlt},
    {"Mod1", kAlt},        {"Shift", kShift},  {"Super", kSuper},     {"Mod4", kSuper},
};

// Combinations every program, the terminal or the desktop already means
// something by: grabbed, they would be taken from all of them.
struct Reserved {
  unsigned modifiers;
  std::string_view key;
};
constexpr Reserved kReserved[] = {
    // Select all, copy, paste, cut, undo, redo; a terminal's copy and paste.
    {kControl, "a"}, {kControl, "c"}, {kControl, "v"}, {kControl, "x"}, {kControl, "z"}, {kControl, "y"},
    {kControl, "Insert"}, {kControl | kShift, "c"}, {kControl | kShift, "v"}, {kControl | kShift, "z"},
    // Window switching and closing, the session's own keys, the consoles.
    {kAlt, "Tab"}, {kAlt | kShift, "Tab"}, {kSuper, "Tab"}, {kAlt, "F4"},
    {kControl | kAlt, "Delete"}, {kControl | kAlt, "BackSpace"},
    {kControl | kAlt, "F1"}, {kControl | kAlt, "F2"}, {kControl | kAlt, "F3"}, {kControl | kAlt, "F4"},
    {kControl | kAlt, "F5"}, {kControl | kAlt, "F6"}, {kControl | kAlt, "F7"}, {kControl | kAlt, "F8"},
    {kControl | kAlt, "F9"}, {kControl | kAlt, "F10"}, {kControl | kAlt, "F11"}, {kControl | kAlt, "F12"},
};

std::unexpected<ShortcutRefusal> refuse(ErrorCode code, std::string message) {
  return std::unexpected(ShortcutRefusal{code, std::move(message)});
}

// A refusal as the failure of a request: the page reads the code, a person
// the message.
std::unexpected<Failure> refusal_error(const ShortcutRefusal& refusal) { return fail(refusal.code, refusal.message); }

Answer get_shortcut(GlobalShortcut& shortcut) { return shortcut_json(shortcut.state()); }

void set_shortcut(GlobalShortcut& shortcut, Context& ctx, const Args& args, Reply reply) {
  const std::string& accelerator = args.str("accelerator");
  if (auto usable = check_accelerator(accelerator, shortcut); !usable) {
    std::move(reply)((refusal_error(usable.error())));
    return;
  }
  shortcut.bind(accelerator,
                [&app = ctx.app, &shortcut, accelerator, reply = std::move(reply)](ShortcutBound bound) mutable {
                  if (!bound) return std::move(reply)((refusal_error(bound.error())));
                  // The new combination works from now on; only the next start
                  // would miss it, which is what the user must hear.
                  if (auto stored = write_shortcut(app, accelerator); !stored)
                    return std::move(reply)((refusal_error(
                        {ErrorCode::ShortcutNotStored, "raccourci actif mais non enregistré: " + stored.error()})));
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
      if (!is_key_name_char(c)) return false;
    ++modifiers;
    text.remove_prefix(close + 1);
  }
  if (modifiers == 0 || text.empty()) return false;
  for (char c : text)
    if (!is_key_name_char(c)) return false;
  return true;
}

ShortcutBound check_accelerator(std::string_view accelerator, const GlobalShortcut& keys) {
  const std::string shown = quoted_name(accelerator);
  auto invalid = [&] { return refuse(ErrorCode::ShortcutInvalid, "raccourci invalide: " + shown); };
  if (accelerator.empty() || accelerator.size() > kMaxAcceleratorBytes) return invalid();
  std::string_view rest = accelerator;
  unsigned modifiers = 0;
  while (!rest.empty() && rest.front() == '<') {
    auto close = rest.find('>');
    if (close == std::string_view::npos || close == 1) return invalid();
    std::string_view name = rest.substr(1, close - 1);
    if (!std::all_of(name.begin(), name.end(), is_key_name_char)) return invalid();
    auto known = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                              [&](const auto& m) { return same_name(m.first, name); });
    if (known == std::end(kModifiers))
      return refuse(ErrorCode::ShortcutModifier, "raccourci invalide: " + shown + " (modificateur " + std::string(name) +
                                    " inutilisable)");
    modifiers |= known->second;
    rest.remove_prefix(close + 1);
  }
  if (rest.empty()) return refuse(ErrorCode::ShortcutNeedKey, "raccourci sans touche: " + shown);
  if (!std::all_of(rest.begin(), rest.end(), is_key_name_char)) return invalid();
  // Shift alone only changes what a key types.
  if (!(modifiers & (kControl | kAlt | kSuper)))
    return refuse(ErrorCode::ShortcutNeedModifier, "raccourci sans Ctrl, Alt ni Super: " + shown);
  for (const auto& r : kReserved)
    if (r.modifiers == modifiers && same_name(r.key, rest))
      return refuse(ErrorCode::ShortcutReserved, "raccourci réservé à l'édition ou au système: " + shown);
  if (!keys.has_key(std::string(rest))) return refuse(ErrorCode::ShortcutUnknownKey, "touche inconnue de ce clavier: " + shown);
  return {};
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
              {"trigger", state.trigger},         {"message", state.message},
              {"code", state.code ? code_name(*state.code) : ""}};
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
