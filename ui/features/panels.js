/*
 * The two panels (site picker and settings) that take the bar's window in
 * turn: one open at a time, the bar hidden meanwhile, its place given back
 * when the last one closes. An open panel has the keyboard; once the last
 * one closes, the control that had it before gets it back.
 */

/**
 * `views` maps a panel's name, which is also its UI mode, to its view;
 * `doc` is the page's document and `fromKeyboard()` tells whether the user
 * is working with keys (the panel then puts the focus on a control).
 */
export function createPanels({ placement, bar, search, views, doc = null, fromKeyboard = () => false }) {
  const others = (name) => Object.keys(views).filter((n) => n !== name);
  const anyShown = () => Object.keys(views).some((n) => views[n].isShown());
  // The control that had the keyboard when the first panel opened.
  let returnTo = null;

  async function open(name) {
    if (doc && !anyShown()) {
      const active = doc.activeElement;
      returnTo = active && active !== doc.body ? active : null;
    }
    const keys = fromKeyboard();
    for (const other of others(name)) views[other].hide();
    search.dropHistory();
    await placement.enterPanel();
    views[name].show();
    bar.setHidden(true);
    if (views[name].takeFocus) views[name].takeFocus(keys);
    await placement.setMode(name);
  }

  async function close(name) {
    views[name].hide();
    if (others(name).some((other) => views[other].isShown())) return;
    bar.setHidden(false);
    const back = returnTo;
    returnTo = null;
    if (back && back.isConnected && typeof back.focus === "function") back.focus();
    await placement.leavePanel();
  }

  async function closeTop() {
    const shown = ["settings", "picker"].find((name) => views[name].isShown());
    if (shown) await close(shown);
  }

  // Opening waits for the window's position; a close (or another open)
  // asked meanwhile runs after it, not in the middle of it: otherwise the
  // panel would be shown after its close, and the panel's place noted as
  // the bar's. With nothing under way, a request starts at once.
  let pending = 0;
  let last = Promise.resolve();
  const inTurn =
    (run) =>
    (...args) => {
      const next = pending === 0 ? run(...args) : last.then(() => run(...args));
      pending += 1;
      last = next.catch(() => {}).finally(() => {
        pending -= 1;
      });
      return next;
    };

  return {
    open: inTurn(open),
    /** Closes a panel and, unless another one is still shown, brings the bar back. */
    close: inTurn(close),
    /** Escape closes the settings panel first, else the site picker. */
    closeTop: inTurn(closeTop),
  };
}
