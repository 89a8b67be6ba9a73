/*
 * Keeps one constant table that pairs each error code with its wire word and meaning, and searches
 * it in both directions. Both lookups scan from the first row and match on a field, not on a row's
 * position, so rows may be reordered freely. Nothing is built or changed at run time, so the views
 * handed out stay valid for the whole run.
 */
#include "core/error_codes.h"

#include <algorithm>

namespace pellix {

namespace {

// A new enumerator needs a row here: the compiler does not ask for one, and without it code_name()
// answers "internal". Codes and words must both stay unique, since the first match hides later
// ones. Shortcut words carry no prefix, so "refused" is ShortcutRefused while "session_refused" is
// SessionRefused.
constexpr ErrorCodeEntry kCodes[] = {
    {ErrorCode::Internal, "internal", "the host failed in a way it did not foresee"},
    {ErrorCode::Dropped, "dropped", "the request was abandoned before an answer (the host is ending, say)"},
    {ErrorCode::BadMessage, "bad_message", "the bridge could not read the message"},
    {ErrorCode::NotAllowed, "not_allowed", "not from our page, or not an operation a page may send"},
    {ErrorCode::UnknownCommand, "unknown_command", "no command of that name in the table"},
    {ErrorCode::BadArgument, "bad_argument", "an argument is missing, of the wrong type or out of range"},
    {ErrorCode::NoWindow, "no_window", "the request needs a calling window and has none"},
    {ErrorCode::WindowSystem, "window_system", "the window system refused or could not tell"},
    {ErrorCode::Io, "io", "a file of the configuration could not be read or written"},
    {ErrorCode::Network, "network", "the network or the remote service failed"},
    {ErrorCode::Opener, "opener", "the desktop's handler for addresses refused or could not start"},
    {ErrorCode::AppNotFound, "app_not_found", "no installed program answers to that name"},
    {ErrorCode::LaunchFailed, "launch_failed", "the program was found but could not be started"},
    {ErrorCode::BadAppName, "bad_app_name", "the name cannot name a program"},
    {ErrorCode::IconNotFound, "icon_not_found", "the program has no icon to show"},
    {ErrorCode::BadUrl, "bad_url", "the address is too long or holds a control character"},
    {ErrorCode::BadScheme, "bad_scheme", "the address's scheme is not one the page may open"},
    {ErrorCode::UnknownMode, "unknown_mode", "no window layout of that name"},
    {ErrorCode::ShortcutInvalid, "invalid", "not a key combination"},
    {ErrorCode::ShortcutModifier, "modifier", "a modifier the shortcut cannot use"},
    {ErrorCode::ShortcutNeedModifier, "need_modifier", "the combination needs Ctrl, Alt or Super"},
    {ErrorCode::ShortcutNeedKey, "need_key", "the combination has modifiers only"},
    {ErrorCode::ShortcutReserved, "reserved", "the desktop keeps that combination for itself"},
    {ErrorCode::ShortcutUnknownKey, "unknown_key", "no key of this keyboard gives that key"},
    {ErrorCode::ShortcutTaken, "taken", "another program holds the combination"},
    {ErrorCode::ShortcutUnavailable, "unavailable", "nothing on this desktop can bind a combination now"},
    {ErrorCode::ShortcutDesktop, "desktop", "the user binds the shortcut in the desktop's own settings"},
    {ErrorCode::ShortcutRefused, "refused", "the desktop's portal said no"},
    {ErrorCode::ShortcutTimeout, "timeout", "the desktop's portal never answered"},
    {ErrorCode::ShortcutNotStored, "not_stored", "bound, but it could not be stored for the next start"},
    {ErrorCode::SessionUnavailable, "session_unavailable",
     "no service of the desktop to ask for that session action, or none answered"},
    {ErrorCode::SessionRefused, "session_refused", "the desktop's service refused the session action or failed"},
    {ErrorCode::NoBridge, "no_bridge", "the page could not reach the host"},
};

} // namespace

// The span points at the static table itself, so callers may keep it but cannot alter the rows.
std::span<const ErrorCodeEntry> error_codes() { return kCodes; }

std::string_view code_name(ErrorCode code) {
  auto it = std::find_if(std::begin(kCodes), std::end(kCodes), [&](const auto& e) { return e.code == code; });
  // A code without a row still yields a usable word, so failure_json() always has something to
  // send.
  return it == std::end(kCodes) ? "internal" : it->name;
}

// The match is exact and case-sensitive: "io" gives ErrorCode::Io, "IO" gives nothing.
std::optional<ErrorCode> code_named(std::string_view name) {
  auto it = std::find_if(std::begin(kCodes), std::end(kCodes), [&](const auto& e) { return e.name == name; });
  // Unlike code_name(), an unknown word is reported as nothing, so the caller can tell it from a
  // real "internal".
  if (it == std::end(kCodes)) return std::nullopt;
  return it->code;
}

} // namespace pellix
