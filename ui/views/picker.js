/* The site picker panel: the groups of sites, each entry with its favicon. */
import { $, el, isShown, on, setShown } from "../dom.js";
import { setFavicon } from "../favicon.js";
import { arrowKeys, trapTab } from "../keyboard.js";

export function createPickerView(doc, language) {
  const modal = $(doc, "site-picker-modal");
  const menu = $(doc, "site-menu");
  const card = modal && modal.querySelector(".modal-card");
  let groups = null;
  let current = null;
  let select = () => {};

  /** The entry of the selected site, if the picker has it. */
  const currentItem = () =>
    menu ? Array.from(menu.querySelectorAll(".site-item")).find((item) => item.dataset.site === current) || null : null;
  // Up and Down walk the entries; Tab reaches the list once, at the selected site.
  const refreshKeys = arrowKeys(menu, ".site-item", { axis: "vertical", current: currentItem });
  trapTab(card);

  function markCurrent() {
    if (!menu) return;
    for (const item of menu.querySelectorAll(".site-item")) {
      if (item.dataset.site === current) item.setAttribute("aria-current", "true");
      else item.removeAttribute("aria-current");
    }
  }

  /** A group's title: its emoji and the localised name, or the name alone. */
  function groupTitle(group) {
    const title = language.t(group.key);
    return group.emoji ? group.emoji + " " + title : title;
  }

  function draw() {
    if (!menu || !groups) return;
    menu.replaceChildren();
    for (const group of groups) {
      menu.append(el(doc, "div", "site-group", groupTitle(group)));
      for (const site of group.sites) {
        const item = el(doc, "button", "site-item");
        item.type = "button";
        item.dataset.site = site.id;
        const img = el(doc, "img", "favicon");
        img.alt = "";
        img.width = 17;
        img.height = 17;
        img.setAttribute("loading", "lazy");
        setFavicon(img, site.domain);
        item.append(img, el(doc, "span", null, site.name));
        // Typed first in the search field, the keyword searches this site.
        if (site.keyword) item.append(el(doc, "kbd", "site-keyword", site.keyword));
        item.addEventListener("click", () => select(site.id));
        menu.append(item);
      }
    }
    markCurrent();
    refreshKeys();
  }
  language.onChange(draw);

  return {
    /** Draws the groups `[{ emoji, key, sites: [{ id, name, domain, keyword? }] }]`. */
    draw(list) {
      groups = list;
      draw();
    },
    /** The site the search uses now: marked for screen readers, and where the keyboard lands. */
    showCurrent(siteId) {
      current = siteId;
      markCurrent();
      refreshKeys();
    },
    isShown: () => isShown(modal),
    show: () => setShown(modal, true),
    hide: () => setShown(modal, false),
    /**
     * Gives the open panel the keyboard: the selected site when the user
     * works with keys, the panel itself (read out by its title) otherwise.
     */
    takeFocus(fromKeyboard) {
      const item = fromKeyboard ? currentItem() || (menu && menu.querySelector(".site-item")) : null;
      if (item) item.focus();
      else if (card) card.focus();
    },
    /** `handler(siteId)` when an entry is chosen. */
    bindSelect(handler) {
      select = handler;
    },
    /** `handler()` for the close button and a click on the overlay beside the card. */
    bindClose(handler) {
      on($(doc, "picker-close"), "click", () => handler());
      on(modal, "click", (e) => {
        if (e.target === e.currentTarget) handler();
      });
    },
  };
}
