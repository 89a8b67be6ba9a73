/*
 * The search area of the bar: the field, the voice, site and search buttons,
 * and the list that opens under (or above) the field: the answers to the
 * text (calculator, keyword search, session actions, installed
 * applications), then the history. The field and the list are a combobox
 * and its listbox: the keyboard stays in the field, the arrows move the
 * highlight, and assistive technologies follow it.
 */
import { GENERIC_ICON } from "../data/apps.js";
import { $, el, isShown, on, onEnter, setShown } from "../dom.js";
import { setFavicon } from "../favicon.js";
import { SECTIONS } from "../providers/index.js";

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

/** The heading of each section of answers. */
const HEADINGS = Object.freeze({ calc: "apps.calc", keyword: "answers.keywordSection", session: "answers.session", apps: "apps.section" });

/** The 16 px line drawings of the answer rows, by the row's `icon`. */
const ICONS = Object.freeze({
  // The bar's own calculator button, at the list's size.
  calc: [["rect", { x: "4", y: "2", width: "16", height: "20", rx: "2" }], ["line", { x1: "8", y1: "6", x2: "16", y2: "6" }],
    ...[11, 15].flatMap((y) => [8, 12, 16].map((x) => ["line", { x1: `${x}`, y1: `${y}`, x2: `${x + 0.01}`, y2: `${y}` }]))],
  lock: [["rect", { x: "5", y: "11", width: "14", height: "10", rx: "2" }], ["path", { d: "M8 11V7a4 4 0 0 1 8 0v4" }]],
  logout: [["path", { d: "M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4" }], ["polyline", { points: "16 17 21 12 16 7" }],
    ["line", { x1: "21", y1: "12", x2: "9", y2: "12" }]],
  suspend: [["path", { d: "M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z" }]],
  reboot: [["polyline", { points: "23 4 23 10 17 10" }], ["path", { d: "M20.5 15a9 9 0 1 1-2.1-9.4L23 10" }]],
  poweroff: [["path", { d: "M18.4 6.6a9 9 0 1 1-12.8 0" }], ["line", { x1: "12", y1: "2", x2: "12", y2: "12" }]],
});

function svgIcon(doc, shapes, size) {
  const svg = doc.createElementNS(SVG_NS, "svg");
  const attrs = { width: size, height: size, viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", "stroke-width": "2", "stroke-linecap": "round", "stroke-linejoin": "round" };
  for (const [k, v] of Object.entries(attrs)) svg.setAttribute(k, v);
  svg.setAttribute("aria-hidden", "true");
  for (const [tag, shape] of shapes) {
    const node = doc.createElementNS(SVG_NS, tag);
    for (const [k, v] of Object.entries(shape)) node.setAttribute(k, v);
    svg.append(node);
  }
  return svg;
}

/** A row's text: given as text, or as a function answering it in the page's language. */
const textOf = (value) => (typeof value === "function" ? value() : value == null ? "" : String(value));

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
  // The providers' answers by section: { rows, stale } (stale: for an older text, until the new answer).
  const answers = new Map();
  // What the list offers, in order: { key, section, row, node, auto }; and the one highlighted.
  let entries = [];
  let highlight = -1;
  // The highlight was put by the arrows (kept on a redraw while its entry
  // stays), not by itself on a first row that asks for it.
  let chosen = false;
  let chosenKey = null;
  // The user left the row highlighted by itself (Up, Down or Escape): for this text it stays so.
  let dismissed = false;
  // What the user has typed since the field took the focus: the history is
  // filtered by it, never by text left in the field by an earlier search.
  let filter = "";
  // The list was closed since the text last changed: answers still coming
  // for that text are drawn in it, but never open it again.
  let closed = false;
  // Enter is down and not yet released: a keydown now is the key repeating,
  // whether or not the web view marks it so.
  let enterDown = false;
  let hideTimer = null;
  let layout = () => {};
  let pick = () => {};
  let clearAll = () => {};
  let answer = () => {};

  function cancelHide() {
    timers.clearTimeout(hideTimer);
    hideTimer = null;
  }

  /** Shows or hides the list, and says so on the field. */
  function showList(shown) {
    setShown(drop, shown);
    if (input) input.setAttribute("aria-expanded", String(isShown(drop)));
    paint();
  }

  /** The list's rendered height while shown, null while hidden: what the window must make room for. */
  function reportLayout() {
    layout(isShown(drop) ? Math.ceil(drop.getBoundingClientRect().height) || 0 : null);
  }

  /** A row of the list: an option of the listbox, which never takes the keyboard from the field. */
  function option(className) {
    const item = el(doc, "button", className);
    item.type = "button";
    item.tabIndex = -1;
    item.setAttribute("role", "option");
    item.setAttribute("aria-selected", "false");
    // A press would move the focus to the row and close the list before the click lands.
    item.addEventListener("mousedown", (e) => e.preventDefault());
    return item;
  }

  function appItem(app) {
    const item = option("history-item app-item");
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
    return item;
  }

  function termItem(term) {
    const item = option("history-item");
    item.append(magnifierIcon(doc), el(doc, "span", null, term));
    return item;
  }

  /** A provider's row: its icon (a drawing, or a site's favicon), its text and a hint. */
  function answerItem(section, row) {
    const item = option(`history-item answer-${section}`);
    if (row.icon === "site") {
      const img = el(doc, "img", "favicon answer-icon");
      img.alt = "";
      img.width = 16;
      img.height = 16;
      setFavicon(img, row.domain || null);
      item.append(img);
    } else {
      item.append(svgIcon(doc, ICONS[row.icon] || ICONS.calc, "16"));
    }
    item.append(el(doc, "span", "answer-text", textOf(row.text)));
    const hint = textOf(row.hint);
    if (hint) item.append(el(doc, "span", "answer-hint", hint));
    if (row.asking) item.classList.add("asking");
    return item;
  }

  /** A section: a group of the listbox named by its heading; `extra` goes in the heading after the title. */
  function group(name, title, extra) {
    const box = el(doc, "div", "search-group");
    box.setAttribute("role", "group");
    const head = el(doc, "div", "history-head");
    const label = el(doc, "span", null, title);
    label.id = `search-group-${name}`;
    head.append(label);
    if (extra) head.append(extra);
    box.setAttribute("aria-labelledby", label.id);
    box.append(head);
    drop.append(box);
    return box;
  }

  function addEntry(box, entry, activate) {
    entry.node.id = `search-option-${entries.length}`;
    // A double click's second click goes on from its first.
    entry.node.addEventListener("click", (e) => activate({ repeated: e.detail > 1 }));
    box.append(entry.node);
    entries.push(entry);
  }

  /** Marks the highlighted row, on the rows and on the field. */
  function paint() {
    entries.forEach((entry, i) => {
      entry.node.classList.toggle("active", i === highlight);
      entry.node.setAttribute("aria-selected", String(i === highlight));
    });
    const active = isShown(drop) && entries[highlight];
    if (!input) return;
    if (active) input.setAttribute("aria-activedescendant", active.node.id);
    else input.removeAttribute("aria-activedescendant");
  }

  /** After a redraw: the row the arrows chose if it is still there, else a first row that asks for the highlight. */
  function placeHighlight() {
    highlight = chosen ? entries.findIndex((entry) => entry.key === chosenKey) : -1;
    if (highlight < 0) {
      chosen = false;
      chosenKey = null;
      if (!dismissed && entries[0] && entries[0].auto) highlight = 0;
    }
    paint();
  }

  function draw() {
    if (!drop) return;
    drop.replaceChildren();
    entries = [];
    let answered = false;
    for (const section of SECTIONS) {
      const { rows = [], stale = false } = answers.get(section) || {};
      if (rows.length === 0) continue;
      answered = true;
      const box = group(section, language.t(HEADINGS[section]));
      for (const row of rows) {
        if (section === "apps") {
          addEntry(box, { key: "apps:" + row.id + (row.action ? "#" + row.action : ""), section, row, node: appItem(row), auto: false }, (press) => answer(section, row, press));
        } else {
          // A row answering an older text is shown until the new answer, but never highlighted by itself.
          const entry = { key: `${section}:${row.key}`, section, row, node: answerItem(section, row), auto: !!row.auto && !stale };
          addEntry(box, entry, (press) => answer(section, row, press));
        }
      }
    }
    const shownTerms = termsFor(terms, filter);
    // With answers shown, the history's title shows only above terms it has.
    if (!answered || shownTerms.length > 0) {
      // "Clear" removes what the list shows, so a filtered list never
      // takes the terms it hides with it; with none shown it has nothing to do.
      let clear = null;
      if (shownTerms.length > 0 || terms.length === 0) {
        clear = el(doc, "button", "history-clear", language.t("history.clear"));
        clear.type = "button";
        clear.addEventListener("click", () => clearAll(shownTerms));
      }
      const box = group("history", language.t("history.title"), clear);
      if (!answered && shownTerms.length === 0) {
        const empty = terms.length === 0 ? "history.empty" : "history.noMatch";
        box.append(el(doc, "div", "history-empty", language.t(empty)));
      }
      for (const term of shownTerms) addEntry(box, { key: "term:" + term, section: "history", row: term, node: termItem(term), auto: false }, () => pick(term));
    }
    placeHighlight();
    if (isShown(drop)) reportLayout();
  }

  /** Moves the highlight by `step` (-1 before the first entry: the field itself). */
  function moveHighlight(step) {
    if (!isShown(drop) || entries.length === 0) return false;
    let next = Math.max(-1, Math.min(entries.length - 1, highlight + step));
    // Down leaves a row highlighted by itself even when nothing is under it.
    if (step > 0 && !chosen && highlight >= 0 && next === highlight) next = -1;
    // The user leads the highlight now, the field included: for this text
    // no row takes it by itself, however late its answer comes.
    dismissed = true;
    highlight = next;
    chosen = highlight >= 0;
    chosenKey = chosen ? entries[highlight].key : null;
    paint();
    const node = entries[highlight] && entries[highlight].node;
    if (node && typeof node.scrollIntoView === "function") node.scrollIntoView({ block: "nearest" });
    return true;
  }

  /** Acts on the highlighted entry, if any, chosen by `press`; answers whether there was one. */
  function activateHighlight(press) {
    const entry = isShown(drop) ? entries[highlight] : undefined;
    if (!entry) return false;
    if (entry.section === "history") pick(entry.row);
    else answer(entry.section, entry.row, press);
    return true;
  }

  // Registered before any handler of the page's, so that the list those
  // handlers redraw is already filtered by the new text.
  on(input, "input", () => {
    filter = view.query();
    closed = false;
    chosen = false;
    chosenKey = null;
    dismissed = false;
    if (isShown(drop)) draw();
  });

  on(input, "keyup", (e) => {
    if (e.key === "Enter") enterDown = false;
  });
  // A key released elsewhere is never seen here.
  on(input, "blur", () => {
    enterDown = false;
  });

  on(input, "keydown", (e) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      if (moveHighlight(e.key === "ArrowDown" ? 1 : -1)) e.preventDefault();
    } else if (e.key === "Tab" && isShown(drop)) {
      // The keyboard leaves the field: its list closes at once, so that the
      // next Tab stops are the bar's, not the list's.
      cancelHide();
      view.hideHistory();
    } else if (e.key === "Delete" && e.shiftKey && isShown(drop) && entries[highlight]?.section === "history") {
      // Shift+Delete forgets the highlighted term, as suggestion lists do.
      e.preventDefault();
      clearAll([entries[highlight].row]);
    } else if (e.key === "Escape" && isShown(drop)) {
      e.preventDefault();
      if (highlight >= 0 && !chosen) {
        // First the row highlighted by itself lets go: Enter then searches the web.
        dismissed = true;
        highlight = -1;
        paint();
      } else {
        view.hideHistory();
      }
    }
  });

  language.onChange(() => {
    if (isShown(drop)) draw();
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
      closed = false;
      chosen = false;
      chosenKey = null;
      showList(true);
      draw();
    },
    /** Redraws the dropdown with `list`, shown or not. */
    drawHistory(list) {
      terms = list;
      draw();
    },
    /**
     * The answers of some sections (`{ section: rows }`, sections left out
     * keep theirs). With `open`, the list opens as soon as one has a row.
     */
    showSections(given, { open = false } = {}) {
      for (const [section, rows] of Object.entries(given)) answers.set(section, { rows, stale: false });
      const any = [...answers.values()].some((a) => a.rows.length > 0);
      if (open && any && !closed && !isShown(drop)) {
        cancelHide();
        showList(true);
      }
      draw();
    },
    /** The rows of `section` answer an older text until its next answer: none of them is highlighted by itself. */
    ageSection(section) {
      const current = answers.get(section);
      if (current && !current.stale) answers.set(section, { ...current, stale: true });
    },
    hideHistory() {
      cancelHide();
      closed = true;
      showList(false);
      reportLayout();
    },
    /** Hides the dropdown at once for a panel, which reshapes the window itself. */
    dropHistory() {
      cancelHide();
      closed = true;
      showList(false);
    },

    bindSearch(handler) {
      // Enter acts on the highlighted entry when there is one, else searches the web.
      onEnter(input, (e) => {
        const press = { repeated: e.repeat || enterDown };
        enterDown = true;
        if (activateHighlight(press)) e.preventDefault();
        else handler();
      });
    },
    /** `handler()` when the search button is pressed. */
    bindSearchButton(handler) {
      on($(doc, "search-btn"), "click", () => handler());
    },
    /** `handler(text)` whenever the user changes the field's text. */
    bindQuery(handler) {
      on(input, "input", () => handler(view.query()));
    },
    /**
     * `handler(section, row, press)` when an answer of the list is chosen (an
     * application's row is its record); `press.repeated`: the key was held
     * down, or the click is a double click's second.
     */
    bindAnswer(handler) {
      answer = handler;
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
