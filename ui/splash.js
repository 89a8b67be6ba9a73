/*
 * The splash speaks the bar's language: the one the user chose (the same
 * storage as the bar's page), else the desktop's.
 */
import { createLanguage } from "./language.js";
import { createStore } from "./store.js";

const language = createLanguage(createStore(() => window.localStorage), document);
try {
  language.setLocale((await window.__PELLIX__.invoke("desktop_look")).languages);
} catch (_) {
  /* the host could not tell: English */
}
language.apply();
