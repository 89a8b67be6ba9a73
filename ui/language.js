/*
 * The page's current language: the one the user chose and the store keeps,
 * else the first of the desktop's locale languages that the page offers,
 * else English. Written into the keyed texts of the markup, and announced
 * to whoever draws texts of its own.
 */
import { applyLang, i18nDict, t } from "./i18n.js";

/** The language of a desktop whose locale names none the page offers. */
export const FALLBACK_LANG = "en";

/**
 * The page's language for a locale name as GLib lists them ("de_DE.UTF-8",
 * "pt_BR", "sr@latin", "C"): its language part, when the page has a
 * dictionary for it; else undefined.
 */
export function offeredLanguage(name) {
  if (typeof name !== "string") return undefined;
  const code = name.split(/[_.@-]/, 1)[0].toLowerCase();
  if (!/^[a-z]{2,3}$/.test(code)) return undefined;
  // i18nDict answers French for what it lacks: only the language's own counts.
  return i18nDict(code) === i18nDict("fr") && code !== "fr" ? undefined : code;
}

/** The first of `names` (most wanted first) that the page offers; English when none is. */
export function localeLanguage(names) {
  if (Array.isArray(names)) {
    for (const name of names) {
      const code = offeredLanguage(name);
      if (code) return code;
    }
  }
  return FALLBACK_LANG;
}

export function createLanguage(store, doc) {
  const listeners = [];
  let desktop = FALLBACK_LANG;

  const language = {
    /** The current language code (an unknown stored code shows French texts). */
    get code() {
      return store.has("lang") ? store.lang : desktop;
    },
    /** The text of `key` in the current language. */
    t: (key) => t(key, language.code),
    /** Calls `listener(code)` each time the language is applied: a view draws its own texts there. */
    onChange(listener) {
      listeners.push(listener);
    },
    /** The desktop's locale languages; they decide while the user has chosen none. */
    setLocale(names) {
      desktop = localeLanguage(names);
    },
    /** Writes the current language into the markup and tells every follower. */
    apply() {
      const code = language.code;
      applyLang(code, doc);
      for (const listener of listeners) listener(code);
    },
    /** Switches the language and remembers it. */
    set(code) {
      store.lang = code;
      language.apply();
    },
  };
  return language;
}
