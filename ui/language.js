/*
 * The page's current language: kept in the store, written into the keyed
 * texts of the markup, and announced to whoever draws texts of its own.
 */
import { applyLang, t } from "./i18n.js";

export function createLanguage(store, doc) {
  const listeners = [];

  const language = {
    /** The current language code (an unknown code shows French texts). */
    get code() {
      return store.lang;
    },
    /** The text of `key` in the current language. */
    t: (key) => t(key, store.lang),
    /** Calls `listener(code)` each time the language is applied: a view draws its own texts there. */
    onChange(listener) {
      listeners.push(listener);
    },
    /** Writes the current language into the markup and tells every follower. */
    apply() {
      applyLang(store.lang, doc);
      for (const listener of listeners) listener(store.lang);
    },
    /** Switches the language and remembers it. */
    set(code) {
      store.lang = code;
      language.apply();
    },
  };
  return language;
}
