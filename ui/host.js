/*
 * The only code that touches the shell's injected interface
 * (`window.__PELLIX__`). Every request is one name of the host's table, a
 * command or a `window.*` operation alike, sent through invoke().
 *
 * A refused request rejects with `{ code, message }`: `code` is the host's
 * stable word for why (see `core/error_codes.cpp`), which the page branches
 * on; `message` is the host's text, for logs and the user.
 */

/** The page could not reach the host at all (no interface, or it threw). */
export const NO_BRIDGE = "no_bridge";

/** Any rejection as `{ code, message }`; a bare text keeps its text and gets `fallback` as code. */
export function hostError(err, fallback = NO_BRIDGE) {
  if (err && typeof err === "object" && typeof err.code === "string")
    return { code: err.code, message: typeof err.message === "string" ? err.message : String(err.code) };
  const message = typeof err === "string" ? err : err && typeof err.message === "string" ? err.message : String(err);
  return { code: fallback, message };
}

/** The host as the page sees it, for the window `win`. */
export function createHost(win) {
  return {
    /**
     * Sends one request; resolves with its JSON answer, rejects with
     * `{ code, message }`. Always a promise, even when the interface is
     * missing or throws synchronously.
     */
    invoke(name, args) {
      const shell = (win && win.__PELLIX__) || null;
      if (!shell || typeof shell.invoke !== "function")
        return Promise.reject(hostError("interface indisponible: " + name));
      try {
        return Promise.resolve(shell.invoke(name, args || {})).catch((err) => {
          throw hostError(err);
        });
      } catch (err) {
        return Promise.reject(hostError(err));
      }
    },
  };
}
