/*
 * The search area of the bar: the field, the voice, site and search buttons,
 * and the history list that opens under (or above) the field.
 */
import { $, el, isShown, on, onEnter, setShown } from "../dom.js";
import { setFavicon } from "../favicon.js";

const HISTORY_HIDE_DELAY = 180;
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

export function createSearchView(doc, language) {
  const input = $(doc, "search-input");
  const voice = $(doc, "voice-btn");
  const siteName = $(doc, "site-current-name");
  const siteIcon = $(doc, "site-current-icon");
  const drop = $(doc, "search-history");
  const timers = doc.defaultView;
  let terms = [];
  let hideTimer = null;
  let layout = () => {};
  let pick = () => {};
  let clearAll = () => {};

  function cancelHide() {
    timers.clearTimeout(hideTimer);
    hideTimer = null;
  }

  /** The list's rendered height while shown, null while hidden: what the window must make room for. */
  function reportLayout() {
    layout(isShown(drop) ? Math.ceil(drop.getBoundingClientRect().height) || 0 : null);
  }

  function drawHistory() {
    if (!drop) return;
    drop.replaceChildren();
    const head = el(doc, "div", "history-head");
    const clear = el(doc, "button", "history-clear", language.t("history.clear"));
    clear.type = "button";
    clear.addEventListener("click", () => clearAll());
    head.append(el(doc, "span", null, language.t("history.title")), clear);
    drop.append(head);
    if (terms.length === 0) drop.append(el(doc, "div", "history-empty", language.t("history.empty")));
    for (const term of terms) {
      const item = el(doc, "button", "history-item");
      item.type = "button";
      item.append(magnifierIcon(doc), el(doc, "span", null, term));
      item.addEventListener("click", () => pick(term));
      drop.append(item);
    }
    if (isShown(drop)) reportLayout();
  }

  language.onChange(() => {
    if (isShown(drop)) drawHistory();
  });

  const view = {
    /** The field's text without surrounding spaces. */
    query() {
      return input ? input.value.trim() : "";
    },
    setQuery(value) {
      if (input) input.value = value;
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
    /** Draws `list` in the history dropdown and shows it. */
    showHistory(list) {
      cancelHide();
      terms = list;
      setShown(drop, true);
      drawHistory();
    },
    /** Redraws the dropdown with `list`, shown or not. */
    drawHistory(list) {
      terms = list;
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
      onEnter(input, () => handler());
      on($(doc, "search-btn"), "click", () => handler());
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
