/*
 * The splash speaks the bar's language: the one the user chose (the same
 * storage as the bar's page), else the desktop's. And it times the hand-over
 * itself, not the bar page: the bar is revealed at about 2.4 s whether or
 * not it has finished starting.
 */
import { createHost } from "./host.js";
import { createLanguage } from "./language.js";
import { createStore } from "./store.js";

const host = createHost(window);

(async () => {
  const limit = Date.now() + 2400;
  // One timer for the whole wait, not a wake-up every 60 ms.
  while (Date.now() < limit) await new Promise((resolve) => setTimeout(resolve, limit - Date.now()));
  try {
    await host.invoke("splash_done", {});
  } catch (_) {
    try { await host.invoke("close_splash", {}); } catch (_) { /* the host's timer closes it */ }
  }
})();

const language = createLanguage(createStore(() => window.localStorage), document);
try {
  language.setLocale((await host.invoke("desktop_look")).languages);
} catch (_) {
  /* the host could not tell: English */
}
language.apply();
