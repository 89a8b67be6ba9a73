/* Turning the values the page handles into text. */

/** A value shown or compared as text; null and undefined become "". */
export function text(value) {
  return value == null ? "" : String(value);
}

/**
 * The page's one table of the host's error codes (src/core/error_codes.cpp)
 * to the dictionary key of their text: every code has one, which
 * tests/page/contract.test.js checks against the host's table. The
 * shortcut's texts take `{keys}`, the combination, and are filled by the
 * settings row (features/hotkey.js).
 */
export const ERROR_KEYS = Object.freeze({
  // The bridge and the dispatcher.
  internal: "error.internal",
  dropped: "error.dropped",
  bad_message: "error.badMessage",
  not_allowed: "error.notAllowed",
  unknown_command: "error.unknownCommand",
  bad_argument: "error.badArgument",
  no_window: "error.noWindow",
  // The desktop and the machine.
  window_system: "error.windowSystem",
  io: "error.io",
  network: "error.network",
  opener: "error.opener",
  // Programs, icons, addresses, placement.
  app_not_found: "error.appNotFound",
  launch_failed: "error.launchFailed",
  bad_app_name: "error.badAppName",
  icon_not_found: "error.iconNotFound",
  bad_url: "error.badUrl",
  bad_scheme: "error.badScheme",
  unknown_mode: "error.unknownMode",
  // The global shortcut's refusals.
  invalid: "hotkey.invalid",
  modifier: "hotkey.badModifier",
  need_modifier: "hotkey.needModifier",
  need_key: "hotkey.needKey",
  reserved: "hotkey.reserved",
  unknown_key: "hotkey.unknownKey",
  taken: "hotkey.takenPick",
  unavailable: "hotkey.noPortal",
  desktop: "hotkey.noPortal",
  refused: "hotkey.refused",
  timeout: "hotkey.timeout",
  not_stored: "hotkey.notStored",
  // The session's actions.
  session_unavailable: "session.unavailable",
  session_refused: "session.refused",
  // The page's own (ui/host.js).
  no_bridge: "error.noBridge",
});

/**
 * The text of a command error: the bridge rejects with `{code, message}`.
 * With `language`, a code of the table is shown in the page's language;
 * anything else shows the host's text (or a plain string as it is).
 */
export function errorText(err, language) {
  const code = err && typeof err === "object" ? err.code : undefined;
  if (language && typeof code === "string" && Object.hasOwn(ERROR_KEYS, code)) return language.t(ERROR_KEYS[code]);
  if (typeof err === "string") return err;
  if (err && typeof err.message === "string") return err.message;
  return text(err);
}

/** encodeURIComponent that survives lone surrogates instead of throwing. */
export function encodeQuery(q) {
  const s = text(q);
  try {
    return encodeURIComponent(s);
  } catch (_) {
    return encodeURIComponent(s.replace(/[\uD800-\uDFFF]/g, "\uFFFD"));
  }
}
