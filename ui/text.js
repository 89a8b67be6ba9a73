/* Turning the values the page handles into text. */

/** A value shown or compared as text; null and undefined become "". */
export function text(value) {
  return value == null ? "" : String(value);
}

/**
 * The page's own text for each refusal a user may see, by the host's code
 * (src/core/error_codes.cpp); a code missing here shows the host's text.
 */
export const ERROR_KEYS = Object.freeze({
  app_not_found: "error.appNotFound",
  launch_failed: "error.launchFailed",
  bad_app_name: "error.badAppName",
  opener: "error.opener",
  bad_url: "error.badUrl",
  bad_scheme: "error.badScheme",
  network: "error.network",
});

/**
 * The text of a command error: the bridge rejects with `{code, message}`.
 * With `language`, a known code is shown in the page's language; anything
 * else shows the host's text (or a plain string as it is).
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
