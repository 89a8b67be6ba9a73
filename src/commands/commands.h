// Registration of the command bodies with the dispatcher, one group per
// concern. Each group adds only commands whose bodies are complete.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "core/calculator_interface.h"
#include "core/desktop_look.h"
#include "core/session.h"
#include "services/app_index.h"
#include "services/autostart.h"
#include "services/desktop_entries.h"
#include "services/http_client.h"
#include "services/launch_history.h"

namespace pellix {

// Shows, focuses and raises the bar window, then closes the splash window,
// ignoring every failure. Safe to run any number of times.
void bar_reveal(App& app);

// The user hides the bar; nothing but the user shows it again.
void bar_hide(App& app);

// The safety net of the splash hand-over: reveals the bar only when it has
// never been shown (a splash that never answered), and closes the splash.
void bar_reveal_if_never_shown(App& app);

// What the global shortcut does: shows the bar, gives it the keyboard and
// has its page put the cursor in the search field; when the bar has the
// keyboard already, its page gives it back if the field had it.
void focus_search(App& app);

// The page event that carries the shortcut to the bar page.
inline constexpr const char* kShortcutEvent = "pellix:focus-search";

// The page event that tells the bar page what the shortcut is now (the
// portal answered, or never did).
inline constexpr const char* kShortcutStateEvent = "pellix:shortcut-state";
inline constexpr const char* kDefaultShortcut = "<Control><Alt>space";
// In the configuration folder: the combination, in GTK's notation.
inline constexpr const char* kShortcutFile = "shortcut.txt";

// The stored combination; the default when none is stored or what is
// stored is not a combination.
std::string stored_shortcut(App& app);
// Whether `accelerator` looks like one combination in GTK's notation with
// at least one modifier: what a stored file must hold to be read at all.
bool plausible_accelerator(std::string_view accelerator);
// Whether `accelerator` may become the global shortcut, or why not: the
// one check of a combination, at start and at every change. `keys` says
// which key names the keyboard gives.
ShortcutBound check_accelerator(std::string_view accelerator, const GlobalShortcut& keys);
Json shortcut_json(const ShortcutState& state);
// Tells the bar page the shortcut's state (kShortcutStateEvent).
void announce_shortcut(App& app, const GlobalShortcut& shortcut);

// minimize_window, toggle_always_on_top, close_window,
// splash_done, close_splash, bar_ready, tray_available, release_keyboard.
void register_window_commands(Dispatcher& dispatcher);

// The window.* group, on the calling window: window.position (logical
// pixels), window.set_position (kept on the desktop: X11 would wrap a far
// coordinate at 16 bits) and window.global_pointer.
void register_window_operations(Dispatcher& dispatcher);

// Where a window of `size` asked to go at `x`, `y` is put: inside `area`
// as far as it fits.
std::pair<double, double> keep_in_area(double x, double y, std::pair<int, int> size, const Rect& area);

// The window's top-left corner in logical pixels of the desktop.
Result<std::pair<double, double>> logical_position(Window& window);

// set_ui_mode, restore_bar, set_bar_height, get_bar_position,
// set_bar_position, store_bar_position. The bar's height and the page's pixels follow
// `text_scale` (the desktop's text scaling, clamped; 1 when none is given).
void register_placement_commands(Dispatcher& dispatcher, std::function<double()> text_scale = nullptr);

// open_app, app_icon, find_app, resolving names through `entries` (a new
// reader of the installed entries when none is given), and launch_app, which
// starts a row of the search list by its entry's ID (and action). Every
// launch is counted in `history`, when there is one; forget_launches
// (asynchronous) empties it.
void register_launcher_commands(Dispatcher& dispatcher, std::shared_ptr<DesktopEntries> entries = nullptr,
                                std::shared_ptr<LaunchHistory> history = nullptr);

// open_url, and open_link for the links the user clicks.
void register_url_commands(Dispatcher& dispatcher);

// set_autostart, get_autostart (through `autostart`), get_config.
void register_info_commands(Dispatcher& dispatcher, AutostartFiles autostart);

// get_system_stats (asynchronous), reading the /proc tree at `proc_root`.
void register_stats_commands(Dispatcher& dispatcher, std::string proc_root = "/proc");

// get_weather (asynchronous), through `client`. The service's base address
// is read from PELLIX_WEATHER_URL here, once.
void register_weather_commands(Dispatcher& dispatcher, HttpClient client);

// get_shortcut, set_shortcut (deferred: the desktop may answer later),
// through `shortcut`, which must outlive every request.
void register_shortcut_commands(Dispatcher& dispatcher, GlobalShortcut& shortcut);

// The page event that tells the bar page the desktop's look has changed;
// its detail is what desktop_look answers.
inline constexpr const char* kLookEvent = "pellix:desktop-look";
Json look_json(const DesktopLookState& look);
// Tells the bar page the desktop's look (kLookEvent).
void announce_look(App& app, const DesktopLookState& look);

// desktop_look, over `look`, which must outlive every request; and
// set_tray_texts, handing the page's texts for the tray to `tray_texts`.
void register_look_commands(Dispatcher& dispatcher, const DesktopLook& look, TrayTextsHandler tray_texts);

// search_apps (asynchronous), over `index`, which must outlive every request.
void register_app_search_commands(Dispatcher& dispatcher, AppIndex& index);

// calculate (asynchronous: null, or {"result"} for a text that comes to
// something other than itself) through `calculator`, and copy_text onto
// `clipboard`; both must outlive every request.
void register_calculator_commands(Dispatcher& dispatcher, Calculator& calculator, Clipboard& clipboard);

// session_action (deferred: the desktop answers later) through `session`,
// which must outlive every request.
void register_session_commands(Dispatcher& dispatcher, SessionControl& session);

} // namespace pellix
