// Why a request was refused, as a stable word beside the host's text: the
// page branches on the word (and translates by it), never on the text,
// which stays what it was for logs and people. The one table of words is
// error_codes(); a word, once given, keeps its meaning.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace pellix {

enum class ErrorCode {
  // The bridge and the dispatcher.
  Internal,
  Dropped,
  BadMessage,
  NotAllowed,
  UnknownCommand,
  BadArgument,
  NoWindow,
  // The desktop and the machine.
  WindowSystem,
  Io,
  Network,
  Opener,
  // Programs, icons, addresses, placement.
  AppNotFound,
  LaunchFailed,
  BadAppName,
  IconNotFound,
  BadUrl,
  BadScheme,
  UnknownMode,
  // The global shortcut's refusals (ShortcutRefusal::code).
  ShortcutInvalid,
  ShortcutModifier,
  ShortcutNeedModifier,
  ShortcutNeedKey,
  ShortcutReserved,
  ShortcutUnknownKey,
  ShortcutTaken,
  ShortcutUnavailable,
  ShortcutDesktop,
  ShortcutRefused,
  ShortcutTimeout,
  ShortcutNotStored,
  // The session's actions (lock, log out, suspend...).
  SessionUnavailable,
  SessionRefused,
  // The page's own: it could not reach the host at all (ui/host.js).
  NoBridge,
};

struct ErrorCodeEntry {
  ErrorCode code;
  // The word on the wire: lower case, words joined by "_".
  std::string_view name;
  // What the page may conclude from it.
  std::string_view meaning;
};

std::span<const ErrorCodeEntry> error_codes();
std::string_view code_name(ErrorCode code);
std::optional<ErrorCode> code_named(std::string_view name);

} // namespace pellix
