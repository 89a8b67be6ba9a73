/*
 * Reading the page's texts: one dictionary per language in i18n/, French the
 * reference that every other language falls back to.
 */
import fr from "./i18n/fr.js";
import en from "./i18n/en.js";
import es from "./i18n/es.js";
import de from "./i18n/de.js";
import it from "./i18n/it.js";
import pt from "./i18n/pt.js";
import nl from "./i18n/nl.js";
import pl from "./i18n/pl.js";
import ru from "./i18n/ru.js";
import id from "./i18n/id.js";
import ar from "./i18n/ar.js";
import hi from "./i18n/hi.js";
import zh from "./i18n/zh.js";
import ja from "./i18n/ja.js";
import ko from "./i18n/ko.js";
import tr from "./i18n/tr.js";
import vi from "./i18n/vi.js";

/** Language whose texts stand in for anything another language lacks. */
export const DEFAULT_LANG = "fr";

const DICTIONARIES = { fr, en, es, de, it, pt, nl, pl, ru, id, ar, hi, zh, ja, ko, tr, vi };

/** Languages written from right to left. */
const RIGHT_TO_LEFT = new Set(["ar"]);

// Own properties only: a code such as "constructor" must not reach
// Object.prototype and come back as a dictionary.
const hasOwn = Object.prototype.hasOwnProperty;

/**
 * The text of `key` in `dict` when it is there and not empty, else undefined.
 * Only strings count, so inherited names such as "toString" are no text.
 */
function textIn(dict, key) {
  const text = dict[key];
  return typeof text === "string" && text !== "" ? text : undefined;
}

/** The dictionary of `lang`, or the French one for a code the table lacks. */
export function i18nDict(lang) {
  if (hasOwn.call(DICTIONARIES, lang)) return DICTIONARIES[lang];
  return DICTIONARIES[DEFAULT_LANG];
}

/**
 * The text of `key` in `lang`; the French text when `lang` has none;
 * the key itself when no language has it, so a gap shows up on screen.
 */
export function t(key, lang) {
  return textIn(i18nDict(lang), key) || textIn(i18nDict(DEFAULT_LANG), key) || key;
}

/**
 * Writes the texts of `lang` into `doc`: `data-i18n` elements get their
 * text (inputs their placeholder, or value), `data-i18n-title` elements their
 * tooltip. A key the dictionary lacks leaves the element as it is: the text
 * already there is French from the markup or the language applied before.
 * Texts always go in as plain text, never parsed as markup. The document's
 * lang and direction follow the language whose texts are shown: a reader of
 * Arabic gets the page mirrored, and screen readers and fonts the language.
 */
export function applyLang(lang, doc) {
  const dict = i18nDict(lang);
  const shown = hasOwn.call(DICTIONARIES, lang) ? lang : DEFAULT_LANG;
  doc.documentElement.setAttribute("lang", shown);
  doc.documentElement.setAttribute("dir", RIGHT_TO_LEFT.has(shown) ? "rtl" : "ltr");

  for (const node of doc.querySelectorAll("[data-i18n]")) {
    const text = textIn(dict, node.getAttribute("data-i18n"));
    if (text === undefined) continue;
    const tag = node.localName;
    if (tag === "input" || tag === "textarea") {
      if (node.hasAttribute("placeholder")) node.setAttribute("placeholder", text);
      else if (node.hasAttribute("value")) node.value = text;
      continue;
    }
    node.textContent = text;
  }

  for (const node of doc.querySelectorAll("[data-i18n-title]")) {
    const text = textIn(dict, node.getAttribute("data-i18n-title"));
    if (text !== undefined) node.setAttribute("title", text);
  }
}
