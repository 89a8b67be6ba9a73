/*
 * The global shortcut as the page sees it: the host shows the bar and gives
 * it the keyboard, then tells the page, which puts the cursor in the search
 * field; pressed while the field has the keyboard, the page hands the
 * keyboard back to the desktop.
 */

export const SHORTCUT_EVENT = "pellix:focus-search";

/** `panels` closes an open panel first: the search field lives on the bar. */
export function createShortcut({ host, search, panels }) {
  return {
    /** Handles one press; `hadKeyboard` says whether the bar had the keyboard before it. */
    async pressed({ hadKeyboard } = {}) {
      if (hadKeyboard && search.fieldHasFocus()) {
        search.blurField();
        await host.invoke("release_keyboard").catch(() => {});
        return;
      }
      await panels.closeTop();
      search.focusField();
    },
  };
}
