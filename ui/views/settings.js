/*
 * The settings panel, apart from its two lists (custom engines and launcher
 * shortcuts, which have views of their own): status line, weather, start at
 * login, language cards, theme, transparency, forgetting the programs used,
 * version line and legal links.
 */
import { $, delegate, el, isShown, on, setShown } from "../dom.js";
import { LANGUAGES } from "../data/languages.js";
import { arrowKeys, trapTab } from "../keyboard.js";
import { text } from "../text.js";

const STATUS_MS = 6000;

/** The theme buttons and the choice each stands for. */
const THEMES = Object.freeze([
  ["theme-auto", "auto"],
  ["theme-dark", "dark"],
  ["theme-light", "light"],
]);

/** Where the legal links lead when the markup gives no web address of its own. */
const LEGAL_LINKS = Object.freeze({
  "legal-tos": "https://pellix.app/conditions",
  "legal-privacy": "https://pellix.app/confidentialite",
  "legal-site": "https://pellix.app/",
});

export function createSettingsView(doc, language) {
  const modal = $(doc, "settings-modal");
  const status = $(doc, "status-msg");
  const version = $(doc, "modal-version");
  const grid = $(doc, "settings-lang-grid");
  const city = $(doc, "weather-city");
  const weatherSwitch = $(doc, "weather-enable");
  const autostartSwitch = $(doc, "autostart-enable");
  const transparency = $(doc, "transparency-select");
  const card = modal && modal.querySelector(".modal-card");
  const timers = doc.defaultView;
  /** The version line once the host has told it; the panel's title until then. */
  let versionLine = null;

  /** The language cards, built from LANGUAGES when the markup has none. */
  function langCards() {
    if (!grid) return [];
    if (!grid.querySelector(".lang-card")) {
      for (const l of LANGUAGES) {
        const card = el(doc, "button", "lang-card");
        card.type = "button";
        card.dataset.lang = l.code;
        const flag = el(doc, "img");
        flag.src = "assets/flags/" + l.file;
        flag.alt = "";
        flag.width = 24;
        flag.height = 16;
        card.append(flag, el(doc, "span", null, l.name));
        grid.append(card);
      }
    }
    const cards = Array.from(grid.querySelectorAll(".lang-card"));
    // Each card's name is read in its own language.
    for (const card of cards) if (card.dataset.lang) card.lang = card.dataset.lang;
    return cards;
  }

  // The three columns of cards: the arrows move across and down them, Tab reaches the chosen one.
  const refreshCards = arrowKeys(grid, ".lang-card", {
    axis: "grid",
    columns: 3,
    current: () => (grid ? grid.querySelector(".lang-card.active") : null),
  });
  trapTab(card);

  /** A switch's state as a screen reader reads it, after its box changed. */
  function showSwitch(box) {
    if (box) box.setAttribute("aria-checked", String(box.checked));
  }
  for (const box of [weatherSwitch, autostartSwitch]) {
    showSwitch(box);
    on(box, "change", () => showSwitch(box));
  }

  function drawTexts(code) {
    for (const card of langCards()) {
      card.classList.toggle("active", card.dataset.lang === code);
      card.setAttribute("aria-pressed", String(card.dataset.lang === code));
    }
    refreshCards();
    if (version) version.textContent = versionLine || language.t("settings.title");
    const footnote = $(doc, "footnote");
    if (footnote) footnote.textContent = language.t("footer.rights");
  }
  language.onChange(drawTexts);

  /** `handler(value)` on every change of a control. */
  const onValue = (node, read, handler) => on(node, "change", () => handler(read(node)));

  return {
    isShown: () => isShown(modal),
    show: () => setShown(modal, true),
    hide: () => setShown(modal, false),
    /** Gives the open panel the keyboard: the panel itself, which a screen reader reads out by its name. */
    takeFocus() {
      if (card) card.focus();
    },

    /** A message in the status line; each message clears the line 6 s after it. */
    showStatus(msg, ok) {
      if (!status) return;
      status.textContent = text(msg);
      status.className = "status-msg " + (ok ? "ok" : "ko");
      timers.setTimeout(() => {
        status.textContent = "";
        status.className = "status-msg";
      }, STATUS_MS);
    },
    /** The controls' values at start-up. */
    fill(values) {
      if (city) city.value = values.city;
      if (weatherSwitch) weatherSwitch.checked = values.weatherEnabled;
      if (autostartSwitch) autostartSwitch.checked = values.autostart;
      showSwitch(weatherSwitch);
      showSwitch(autostartSwitch);
      if (transparency) transparency.value = values.transparency;
      if (values.theme) this.showTheme(values.theme);
    },
    /** Start at login as the desktop will do it. */
    showAutostart(on) {
      if (autostartSwitch) autostartSwitch.checked = on;
      showSwitch(autostartSwitch);
    },
    /** The host's `{ version, product }`, shown in place of the panel's title. */
    showVersion(config) {
      versionLine = "v" + text(config.version) + " — " + text(config.product);
      drawTexts(language.code);
    },
    showYear(year) {
      const node = $(doc, "legal-year");
      if (node) node.textContent = String(year);
    },

    bindClose(handler) {
      on($(doc, "modal-close"), "click", () => handler());
    },
    /** `handler(city)`, trimmed. */
    bindCity(handler) {
      onValue(city, (n) => n.value.trim(), handler);
    },
    bindWeatherEnabled(handler) {
      onValue(weatherSwitch, (n) => n.checked, handler);
    },
    bindAutostart(handler) {
      onValue(autostartSwitch, (n) => n.checked, handler);
    },
    bindTransparency(handler) {
      onValue(transparency, (n) => n.value, handler);
    },
    /** `handler()` when the user asks to forget which programs were used. */
    bindForgetUsage(handler) {
      on($(doc, "forget-usage-btn"), "click", () => handler());
    },
    /** `handler(code)` when a language card is clicked. */
    bindLanguage(handler) {
      delegate(grid, ".lang-card", "click", (card) => {
        if (card.dataset.lang) handler(card.dataset.lang);
      });
    },
    /** `handler("auto" | "dark" | "light")`. */
    bindTheme(handler) {
      for (const [id, theme] of THEMES) {
        on($(doc, id), "click", () => handler(theme));
      }
    },
    /** Marks the theme chosen. */
    showTheme(choice) {
      for (const [id, theme] of THEMES) {
        const button = $(doc, id);
        if (!button) continue;
        button.classList.toggle("active", theme === choice);
        button.setAttribute("aria-pressed", String(theme === choice));
      }
    },
    /** `handler(url)` for a legal link: its own web address, else the known one. */
    bindLegalLink(handler) {
      for (const id of Object.keys(LEGAL_LINKS)) {
        on($(doc, id), "click", (e) => {
          e.preventDefault();
          const href = e.currentTarget.getAttribute("href") || "";
          handler(/^https?:\/\//.test(href) ? href : LEGAL_LINKS[id]);
        });
      }
    },
  };
}

