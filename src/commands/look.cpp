// What the bar page needs to look like the desktop and speak its language:
// the desktop's look, asked once at start and announced on every change,
// and the tray's texts, which the page sends in its own language so that
// the translations live in one place.
#include <string_view>

#include "commands/commands.h"
#include "services/text.h"

namespace pellix {

namespace {

// A menu label or a title longer than this is no label.
constexpr std::size_t kMaxTrayTextBytes = 200;

bool has_control(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

Result<std::string> tray_text(const Args& args, const std::string& key) {
  const std::string& text = args.str(key);
  if (text.empty() || text.size() > kMaxTrayTextBytes || !is_valid_utf8(text) || has_control(text))
    return fail("set_tray_texts: texte de \"" + key + "\" refusé");
  return text;
}

Answer set_tray_texts(const TrayTextsHandler& apply, const Args& args) {
  TrayTexts texts;
  auto title = tray_text(args, "title");
  if (!title) return fail(ErrorCode::BadArgument, title.error());
  texts.title = *title;
  for (const char* item : {"show", "quit"}) {
    auto label = tray_text(args, item);
    if (!label) return fail(ErrorCode::BadArgument, label.error());
    texts.items.emplace_back(item, *label);
  }
  if (apply) apply(texts);
  return Json(nullptr);
}

} // namespace

Json look_json(const DesktopLookState& look) {
  return Json{{"languages", look.languages},
              {"colorScheme", look.color_scheme},
              {"font", {{"family", look.font_family}, {"size", look.font_size}}},
              {"textScale", clamp_text_scale(look.text_scale)}};
}

void announce_look(App& app, const DesktopLookState& look) {
  if (Window* bar = app.window("main")) bar->notify_page(kLookEvent, look_json(look));
}

void register_look_commands(Dispatcher& d, const DesktopLook& look, TrayTextsHandler tray_texts) {
  d.add({"desktop_look", {}, [&look](Context&, const Args&) -> Answer { return look_json(look.state()); }, {}});
  d.add({"set_tray_texts",
         {{"title", ArgType::String}, {"show", ArgType::String}, {"quit", ArgType::String}},
         [apply = std::move(tray_texts)](Context&, const Args& args) { return set_tray_texts(apply, args); },
         {}});
}

} // namespace pellix
