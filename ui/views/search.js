/*
 * The search area of the bar: the field, the voice, site and search buttons,
 * and the list that opens under (or above) the field: installed applications
 * matching the text, then the history.
 */
import { GENERIC_ICON } from "../data/apps.js";
import { $, el, isShown, on, onEnter, setShown } from "../dom.js";
import { setFavicon } from "../favicon.js";

const HISTORY_HIDE_DELAY = 180;
// Texts this short list the whole history and no applications.
export const MIN_FILTER_CHARS = 2;

/** The history terms shown for the field's text: all of them, or those containing it. */
export function termsFor(terms, query) {
  if ([...query].length < MIN_FILTER_CHARS) return terms;
  const needle = query.toLocaleLowerCase();
  return terms.filter((term) => term.toLocaleLowerCase().includes(needle));
}
const SVG_NS = "http://www.w3.org/2000/svg";

/** The 14 px magnifier of the history entries. */
function magnifierIcon(doc) {
  const svg = doc.createElementNS(SVG_NS, "svg");
  const attrs = { width: "14", height: "14", viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", "stroke-width": "2" };
  for (const [k, v] of Object.entries(attrs)) svg.setAttribute(k, v);
  const circle = doc.createElementNS(SVG_NS, "circle");
  for (const [k, v] of Object.entries({ cx: "11", cy: "11", r: "7" })) circle.setAttribute(k, v);
  const line = doc.createElementNS(SVG_NS, "line");
  for (const [k, v] of Object.entries({ x1: "21", y1: "21", x2: "16.2", y2: "16.2" })) line.setAttribute(k, v);
  svg.append(circle, line);
  return svg;
}

/** `iconOf(id)` resolves with an application's icon address, or null. */
export function createSearchView(doc, language, iconOf = () => Promise.resolve(null)) {
  const input = $(doc, "search-input");
  const voice = $(doc, "voice-btn");
  const siteName = $(doc, "site-current-name");
  const siteIcon = $(doc, "site-current-icon");
  const drop = $(doc, "search-history");
  const timers = doc.defaultView;
  let terms = [];
  let apps = [];
  // What the list offers, in order: { app } or { term }; and the one the arrows highlight.
  let entries = [];
  let highlight = -1;
  // What the user has typed since the field took the focus: the history is
  // filtered by it, never by text left in the field by an earlier search.
  let filter = "";
  let hideTimer = null;
  let layout = () => {};
  let pick = () => {};
  let clearAll = () => {};
  let launch = () => {};

  function cancelHide() {
    timers.clearTimeout(hideTimer);
    hideTimer = null;
  }

  /** The list's rendered height while shown, null while hidden: what the window must make room for. */
  function reportLayout() {
    layout(isShown(drop) ? Math.ceil(drop.getBoundingClientRect().height) || 0 : null);
  }

  function appItem(app) {
    const item = el(doc, "button", "history-item app-item");
    item.type = "button";
    const img = el(doc, "img", "app-item-icon");
    img.alt = "";
    img.src = GENERIC_ICON;
    iconOf(app.id).then((icon) => {
      if (icon && img.isConnected) img.src = icon;
    });
    const label = el(doc, "span", "app-item-text");
    // An action shows under its program's name and icon: "Firefox — New Private Window".
    const name = app.action ? `${app.name} — ${app.actionName}` : app.name;
    label.append(el(doc, "span", "app-item-name", name));
    if (app.comment) label.append(el(doc, "span", "app-item-comment", app.comment));
    item.append(img, label);
    item.title = app.comment ? `${name} — ${app.comment}` : name;
    item.addEventListener("click", () => launch(app.id, app.action));
    return item;
  }

  function termItem(term) {
    const item = el(doc, "button", "history-item");
    item.type = "button";
    item.append(magnifierIcon(doc), el(doc, "span", null, term));
    item.addEventListener("click", () => pick(term));
    return item;
  }

  function drawHistory() {
    if (!drop) return;
    drop.replaceChildren();
    const shownTerms = termsFor(terms, filter);
    entries = [...apps.map((app) => ({ app })), ...shownTerms.map((term) => ({ term }))];
    highlight = -1;
    if (apps.length > 0) {
      const head = el(doc, "div", "history-head");
      head.append(el(doc, "span", null, language.t("apps.section")));
      drop.append(head);
      for (const app of apps) drop.append(appItem(app));
    }
    // With applications found, the history's title shows only above terms it has.
    if (apps.length === 0 || shownTerms.length > 0) {
      const head = el(doc, "div", "history-head");
      head.append(el(doc, "span", null, language.t("history.title")));
      // "Clear" removes what the list shows, so a filtered list never
      // takes the terms it hides with it; with none shown it has nothing to do.
      if (shownTerms.length > 0 || terms.length === 0) {
        const clear = el(doc, "button", "history-clear", language.t("history.clear"));
        clear.type = "button";
        clear.addEventListener("click", () => clearAll(shownTerms));
        head.append(clear);
      }
      drop.append(head);
    }
    if (apps.length === 0 && shownTerms.length === 0) {
      const empty = terms.length === 0 ? "history.empty" : "history.noMatch";
      drop.append(el(doc, "div", "history-empty", language.t(empty)));
    }
    for (const term of shownTerms) drop.append(termItem(term));
    if (isShown(drop)) reportLayout();
  }

  /** Moves the highlight by `step` (-1 before the first entry: the field itself). */
  function moveHighlight(step) {
    if (!isShown(drop) || entries.length === 0) return false;
    highlight = Math.max(-1, Math.min(entries.length - 1, highlight + step));
    const items = drop.querySelectorAll(".history-item");
    items.forEach((item, i) => {
      item.classList.toggle("active", i === highlight);
      if (i === highlight && typeof item.scrollIntoView === "function") item.scrollIntoView({ block: "nearest" });
    });
    return true;
  }

  /** Acts on the highlighted entry, if any; answers whether there was one. */
  function activateHighlight() {
    const entry = isShown(drop) ? entries[highlight] : undefined;
    if (!entry) return false;
    if (entry.app) launch(entry.app.id, entry.app.action);
    else pick(entry.term);
    return true;
  }

  // Registered before any handler of the page's, so that the list those
  // handlers redraw is already filtered by the new text.
  on(input, "input", () => {
    filter = view.query();
    if (isShown(drop)) drawHistory();
  });

  on(input, "keydown", (e) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      if (moveHighlight(e.key === "ArrowDown" ? 1 : -1)) e.preventDefault();
    } else if (e.key === "Escape" && isShown(drop)) {
      e.preventDefault();
      view.hideHistory();
    }
  });

  language.onChange(() => {
    if (isShown(drop)) drawHistory();
  });

  const view = {
    /** The field's text without surrounding spaces. */
    query() {
      return input ? input.value.trim() : "";
    },
    /** Puts text in the field; the page's own text filters nothing. */
    setQuery(value) {
      if (input) input.value = value;
      filter = "";
    },
    /** Puts the cursor in the field with its text selected. */
    focusField() {
      if (!input) return;
      input.focus();
      input.select();
    },
    /** Whether the field has the keyboard. */
    fieldHasFocus() {
      return !!input && doc.activeElement === input;
    },
    blurField() {
      if (input) input.blur();
    },
    /** Labels the site button with a site's name and favicon. */
    showSite({ name, domain }) {
      if (siteName) siteName.textContent = name;
      if (siteIcon) setFavicon(siteIcon, domain);
    },
    setListening(listening) {
      if (voice) voice.classList.toggle("listening", listening);
    },
    /** Draws the whole of `list` in the history dropdown and shows it. */
    showHistory(list) {
      cancelHide();
      terms = list;
      filter = "";
      setShown(drop, true);
      drawHistory();
    },
    /** Redraws the dropdown with `list`, shown or not. */
    drawHistory(list) {
      terms = list;
      drawHistory();
    },
    /**
     * The applications found for the field's text, above the history. The
     * list opens for them as soon as there is one.
     */
    showApps(list) {
      apps = list;
      if (apps.length > 0 && !isShown(drop)) {
        cancelHide();
        setShown(drop, true);
      }
      drawHistory();
    },
    hideHistory() {
      cancelHide();
      setShown(drop, false);
      reportLayout();
    },
    /** Hides the dropdown at once for a panel, which reshapes the window itself. */
    dropHistory() {
      cancelHide();
      setShown(drop, false);
    },

    bindSearch(handler) {
      // Enter acts on the highlighted entry when there is one, else searches the web.
      onEnter(input, (e) => {
        if (activateHighlight()) e.preventDefault();
        else handler();
      });
      on($(doc, "search-btn"), "click", () => handler());
    },
    /** `handler(text)` whenever the user changes the field's text. */
    bindQuery(handler) {
      on(input, "input", () => handler(view.query()));
    },
    /** `handler(id, action)` when an application of the list, or one of its actions, is chosen. */
    bindLaunch(handler) {
      launch = handler;
    },
    bindVoice(handler) {
      on(voice, "click", () => handler());
    },
    bindSitePicker(handler) {
      on($(doc, "site-current"), "click", () => handler());
    },
    /** `handler()` when the field takes the focus, to show the history. */
    bindHistoryOpen(handler) {
      on(input, "focus", () => handler());
      // A little after the field loses focus, so that a click on an entry lands first.
      on(input, "blur", () => {
        cancelHide();
        hideTimer = timers.setTimeout(view.hideHistory, HISTORY_HIDE_DELAY);
      });
    },
    /** `handler(term)` when an entry of the list is clicked. */
    bindHistoryPick(handler) {
      pick = handler;
    },
    /** `handler(terms)` with the terms the list shows when its "Clear" is pressed. */
    bindHistoryClear(handler) {
      clearAll = handler;
    },
    /** `handler(height)` whenever the dropdown is drawn, shown or hidden: its height, or null when hidden. */
    bindHistoryLayout(handler) {
      layout = handler;
    },
  };
  return view;
}
