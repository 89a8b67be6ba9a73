/*
 * The two panels (site picker and settings) that take the bar's window in
 * turn: one open at a time, the bar hidden meanwhile, its place given back
 * when the last one closes.
 */

/** `views` maps a panel's name, which is also its UI mode, to its view. */
export function createPanels({ placement, bar, search, views }) {
  const others = (name) => Object.keys(views).filter((n) => n !== name);

  const panels = {
    async open(name) {
      for (const other of others(name)) views[other].hide();
      search.dropHistory();
      await placement.enterPanel();
      views[name].show();
      bar.setHidden(true);
      await placement.setMode(name);
    },

    /** Closes a panel and, unless another one is still shown, brings the bar back. */
    async close(name) {
      views[name].hide();
      if (others(name).some((other) => views[other].isShown())) return;
      bar.setHidden(false);
      await placement.leavePanel();
    },

    /** Escape closes the settings panel first, else the site picker. */
    async closeTop() {
      const shown = ["settings", "picker"].find((name) => views[name].isShown());
      if (shown) await panels.close(shown);
    },
  };
  return panels;
}
