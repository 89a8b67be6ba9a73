/*
 * The only code that touches the shell's injected interface
 * (`window.__PELLIX__`): host commands, the window's position and scale.
 */

/** The host as the page sees it, for the window `win`. */
export function createHost(win) {
  /**
   * Calls a shell operation and always hands back a promise, even when the
   * interface is missing or throws synchronously.
   */
  function call(name, args) {
    const shell = (win && win.__PELLIX__) || null;
    if (!shell || typeof shell[name] !== "function") return Promise.reject("interface indisponible: " + name);
    try {
      return Promise.resolve(shell[name](...args));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  let globalPointer = null;
  const host = {
    /** Sends a host command; resolves with its JSON answer, rejects with its error text. */
    invoke: (command, args) => call("invoke", [command, args || {}]),
    /** The window's outer position in physical pixels. */
    outerPosition: () => call("outerPosition", []),
    /** Physical pixels per logical pixel. */
    scaleFactor: () => call("scaleFactor", []),
    /** Moves the window to a logical position. */
    setPosition: (x, y) => call("setPosition", [x, y]),
    /**
     * Whether pointer events carry the pointer's place on the screen; on a
     * native Wayland desktop they only know where it is on the window. A
     * failed read counts as yes, the usual case.
     */
    globalPointer() {
      globalPointer ??= call("call", ["window.global_pointer"]).then(
        (v) => v !== false,
        () => true,
      );
      return globalPointer;
    },

    /** The window's position in logical pixels; rejects if either read fails. */
    async logicalPosition() {
      const pos = await host.outerPosition();
      const scale = Number(await host.scaleFactor());
      const x = Number(pos && pos.x);
      const y = Number(pos && pos.y);
      if (!(scale > 0) || !Number.isFinite(x) || !Number.isFinite(y)) throw new Error("position illisible");
      return { x: x / scale, y: y / scale };
    },
  };
  return host;
}
