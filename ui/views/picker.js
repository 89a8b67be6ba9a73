/* The site picker panel: the groups of sites, each entry with its favicon. */
import { $, el, isShown, on, setShown } from "../dom.js";
import { setFavicon } from "../favicon.js";

export function createPickerView(doc, language) {
  const modal = $(doc, "site-picker-modal");
  const menu = $(doc, "site-menu");
  let groups = null;
  let select = () => {};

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
  }
  language.onChange(draw);

  return {
    /** Draws the groups `[{ emoji, key, sites: [{ id, name, domain, keyword? }] }]`. */
    draw(list) {
      groups = list;
      draw();
    },
    isShown: () => isShown(modal),
    show: () => setShown(modal, true),
    hide: () => setShown(modal, false),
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
