// The bar has no title bar: the page brings its own window buttons, and the
// splash page hands over to the bar through these commands.
#include "commands/commands.h"

namespace pellix {

void bar_reveal(App& app) {
  if (Window* bar = app.window("main")) {
    // Each request is tried even when the one before it failed.
    (void)bar->show();
    (void)bar->focus();
    (void)bar->set_always_on_top(true);
  }
  app.set_bar_state(BarState::Revealed);
  if (Window* splash = app.window("splash")) (void)splash->close();
}

void bar_hide(App& app) {
  if (Window* bar = app.window("main")) (void)bar->hide();
  app.set_bar_state(BarState::HiddenByUser);
}

void bar_reveal_if_never_shown(App& app) {
  if (app.bar_state() == BarState::NotRevealed)
    bar_reveal(app);
  else if (Window* splash = app.window("splash"))
    (void)splash->close();
}

void focus_search(App& app) {
  Window* bar = app.window("main");
  if (!bar) return;
  // Whether the bar had the keyboard before this press decides between
  // taking it and giving it back; the page knows which field had it.
  bool had_keyboard = bar->has_keyboard();
  if (!had_keyboard) {
    (void)bar->show();
    (void)bar->take_keyboard();
    app.set_bar_state(BarState::Revealed);
  }
  bar->notify_page(kShortcutEvent, Json{{"hadKeyboard", had_keyboard}});
}

namespace {

Answer release_keyboard(Context& ctx, const Args&) {
  if (ctx.caller == nullptr) return fail(ErrorCode::NoWindow, "fenêtre introuvable");
  if (auto released = ctx.caller->release_keyboard(); !released) return fail(ErrorCode::WindowSystem, released.error());
  return Json(nullptr);
}

Answer minimize_window(Context& ctx, const Args&) {
  bar_hide(ctx.app);
  return Json(nullptr);
}

Answer toggle_always_on_top(Context& ctx, const Args&) {
  if (ctx.caller == nullptr) return fail(ErrorCode::NoWindow, "fenêtre introuvable");
  auto current = ctx.caller->is_always_on_top();
  bool next = current ? !*current : true;
  if (auto set = ctx.caller->set_always_on_top(next); !set) return fail(ErrorCode::WindowSystem, set.error());
  return Json(next);
}

Answer close_window(Context& ctx, const Args&) {
  ctx.app.exit(0);
  return Json(nullptr);
}

Answer splash_done(Context& ctx, const Args&) {
  bar_reveal(ctx.app);
  return Json(nullptr);
}

// The bar page has started. With no splash to hand over (a start at login),
// the bar shows itself now; a page loaded again after its process died
// finds the bar shown or hidden as the user left it, and leaves it so.
Answer bar_ready(Context& ctx, const Args&) {
  if (ctx.app.window("splash") == nullptr && ctx.app.bar_state() == BarState::NotRevealed) bar_reveal(ctx.app);
  return Json(nullptr);
}

Answer tray_available(Context& ctx, const Args&) { return Json(ctx.app.tray_host_available()); }

Answer close_splash(Context& ctx, const Args&) {
  if (Window* splash = ctx.app.window("splash")) (void)splash->close();
  return Json(nullptr);
}

} // namespace

void register_window_commands(Dispatcher& d) {
  d.add({"minimize_window", {}, minimize_window, {}});
  d.add({"toggle_always_on_top", {}, toggle_always_on_top, {}});
  d.add({"close_window", {}, close_window, {}});
  d.add({"splash_done", {}, splash_done, {}});
  d.add({"close_splash", {}, close_splash, {}});
  d.add({"bar_ready", {}, bar_ready, {}});
  d.add({"tray_available", {}, tray_available, {}});
  d.add({"release_keyboard", {}, release_keyboard, {}});
}

} // namespace pellix
