/* Turning the values the page handles into text. */

/** A value shown or compared as text; null and undefined become "". */
export function text(value) {
  return value == null ? "" : String(value);
}

/** The text of a command error (the bridge rejects with a plain string). */
export function errorText(err) {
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
