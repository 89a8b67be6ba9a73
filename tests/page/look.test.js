// The page as the desktop would have it: its language from the locale, its
// light or dark preference, its font, the host's refusals in the page's
// language, and the tray's texts.

import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { localeLanguage } from "../../ui/language.js";
import { errorText } from "../../ui/text.js";
import { themeFor } from "../../ui/features/appearance.js";
import { FONT_FALLBACK, fontStack } from "../../ui/features/desktop-look.js";
import { t } from "../../ui/i18n.js";
import { closePages, fakeShell, hostFailure, settle, startPage } from "./helpers/page.js";

afterEach(closePages);

/** A desktop as desktop_look answers it. */
function look(overrides = {}) {
  return { languages: ["C"], colorScheme: "light", font: { family: "", size: 0 }, textScale: 1, ...overrides };
}

/** The page started on a desktop whose look `current()` answers; `tell(look)` sends the host's change event. */
async function startOn(current, options = {}) {
  const shell = fakeShell({ desktop_look: () => current(), ...(options.answers || {}) });
  const page = await startPage({ shell, store: options.store });
  page.tell = async (detail) => {
    page.window.dispatchEvent(new page.window.CustomEvent("pellix:desktop-look", { detail }));
    await settle();
  };
  return page;
}

describe("language of a first start", () => {
  test("the first locale language the page offers, else English", () => {
    const cases = [
      [["de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"], "de"],
      [["ar_EG.UTF-8", "ar_EG", "ar", "C"], "ar"],
      [["fr_CA", "fr", "C"], "fr"],
      // GLib's order: LANGUAGE before LANG; an unoffered one is skipped.
      [["sv_SE", "sv", "es_ES.UTF-8", "es", "C"], "es"],
      [["pt_BR.UTF-8", "pt_BR", "pt", "C"], "pt"],
      [["zh_CN.UTF-8", "zh"], "zh"],
      [["sr@latin", "sr", "C"], "en"],
      [["C"], "en"],
      [["POSIX"], "en"],
      [["C.UTF-8", "C"], "en"],
      [[""], "en"],
      [[], "en"],
      [["constructor", "toString", "__proto__"], "en"],
      [[null, 42, { lang: "de" }, "it_IT"], "it"],
      [undefined, "en"],
      ["de_DE", "en"],
    ];
    for (const [names, expected] of cases) assert.equal(localeLanguage(names), expected, JSON.stringify(names));
  });

  test("a German desktop gets a German page and tray; a stored choice wins over the desktop", async () => {
    const de = await startOn(() => look({ languages: ["de_DE.UTF-8", "de_DE", "de", "C"] }));
    assert.equal(de.document.documentElement.lang, "de");
    assert.equal(de.$("search-input").getAttribute("placeholder"), t("search.placeholder", "de"));
    assert.equal(de.store.getItem("pb-lang"), null, "the desktop's language is not stored as a choice");
    assert.deepEqual(de.shell.argsOf("set_tray_texts"), [
      { title: t("tray.title", "de"), show: t("tray.show", "de"), quit: t("tray.quit", "de") },
    ]);

    const chosen = await startOn(() => look({ languages: ["de_DE.UTF-8", "de"] }), { store: { "pb-lang": "it" } });
    assert.equal(chosen.document.documentElement.lang, "it");
    assert.equal(chosen.shell.argsOf("set_tray_texts")[0].quit, t("tray.quit", "it"));
  });

  test("a host that cannot tell leaves the page English and dark", async () => {
    const page = await startOn(() => {
      throw hostFailure("unknown_command", "commande inconnue");
    });
    assert.equal(page.document.documentElement.lang, "en");
    assert.equal(page.document.documentElement.getAttribute("data-theme"), "dark");
  });

  test("the tray's texts follow each change of language, sent once per language", async () => {
    const page = await startOn(() => look({ languages: ["en_GB", "en"] }));
    page.document.querySelector('.lang-card[data-lang="ar"]').click();
    page.document.querySelector('.lang-card[data-lang="ar"]').click();
    await settle();
    assert.deepEqual(page.shell.argsOf("set_tray_texts").map((a) => a.show), [t("tray.show", "en"), t("tray.show", "ar")]);
  });
});

describe("the host's refusals in the page's language", () => {
  test("a known code shows the page's text in each language; an unknown one the host's", () => {
    const lang = (code) => ({ t: (key) => t(key, code) });
    const cases = [
      [hostFailure("app_not_found", "programme introuvable"), "fr", "programme introuvable"],
      [hostFailure("app_not_found", "programme introuvable"), "en", "program not found"],
      [hostFailure("app_not_found", "programme introuvable"), "de", "Programm nicht gefunden"],
      [hostFailure("launch_failed", "échec: exec"), "en", "the program could not start"],
      [hostFailure("bad_scheme", "protocole non autorisé"), "ar", t("error.badScheme", "ar")],
      [hostFailure("network", "délai dépassé"), "de", "Netzwerk nicht verfügbar"],
      [hostFailure("io", "Permission denied (/x)"), "en", "a settings file could not be read or written"],
      [hostFailure("window_system", "pas de moniteur"), "ja", t("error.windowSystem", "ja")],
      // Unknown or inherited codes, and no code: the host's text.
      [hostFailure("toString", "texte de l'hôte"), "en", "texte de l'hôte"],
      [hostFailure("no_such_code", "texte de l'hôte"), "de", "texte de l'hôte"],
      [{ message: "sans code" }, "en", "sans code"],
      ["texte nu", "en", "texte nu"],
    ];
    for (const [err, code, expected] of cases) assert.equal(errorText(err, lang(code)), expected, `${code} ${JSON.stringify(err)}`);
    // Without a language, the host's text as before.
    assert.equal(errorText(hostFailure("app_not_found", "programme introuvable")), "programme introuvable");
  });

  test("a launch refused while showing follows a switch of language, and still goes after its time", async () => {
    const page = await startOn(() => look({ languages: ["en"] }), {
      answers: {
        open_app: () => {
          throw hostFailure("app_not_found", "programme introuvable");
        },
      },
    });
    page.document.querySelector('.app-btn[data-app="calc.exe"]').click();
    await settle();
    const name = page.document.querySelector('.app-btn[data-app="calc.exe"]').dataset.app;
    assert.equal(page.$("toast").textContent, `${name} — program not found`);
    page.document.querySelector('.lang-card[data-lang="de"]').click();
    assert.equal(page.$("toast").textContent, `${name} — Programm nicht gefunden`);
    assert.equal(page.$("toast").className, "toast ko");
  });
});

describe("theme", () => {
  test("choice × the desktop's preference → the theme drawn", () => {
    const cases = [
      ["auto", "dark", "dark"],
      ["auto", "light", "light"],
      ["auto", null, "dark"],
      ["auto", "purple", "dark"],
      ["dark", "light", "dark"],
      ["light", "dark", "light"],
      ["light", null, "light"],
    ];
    for (const [choice, desktop, expected] of cases) assert.equal(themeFor(choice, desktop), expected, `${choice} ${desktop}`);
  });

  test("a new user follows the desktop, live; a stored choice stays; choosing Automatique follows it again", async () => {
    let current = look({ colorScheme: "dark" });
    const page = await startOn(() => current);
    const theme = () => page.document.documentElement.getAttribute("data-theme");
    assert.equal(theme(), "dark");
    assert.equal(page.$("theme-auto").getAttribute("aria-pressed"), "true");
    current = look({ colorScheme: "light" });
    await page.tell(current);
    assert.equal(theme(), "light");

    page.$("theme-dark").click();
    assert.equal(page.store.getItem("pb-theme"), "dark");
    assert.equal(page.$("theme-dark").getAttribute("aria-pressed"), "true");
    assert.equal(page.$("theme-auto").getAttribute("aria-pressed"), "false");
    await page.tell(look({ colorScheme: "light" }));
    assert.equal(theme(), "dark", "a chosen theme ignores the desktop");

    page.$("theme-auto").click();
    assert.equal(page.store.getItem("pb-theme"), "auto");
    assert.equal(theme(), "light");

    const stored = await startOn(() => look({ colorScheme: "dark" }), { store: { "pb-theme": "light" } });
    assert.equal(stored.document.documentElement.getAttribute("data-theme"), "light");
  });

  test("a change of the desktop's language reaches a page whose user chose none, and no other", async () => {
    const page = await startOn(() => look({ languages: ["en"] }));
    await page.tell(look({ languages: ["ja_JP.UTF-8", "ja"] }));
    assert.equal(page.document.documentElement.lang, "ja");
    assert.equal(page.$("search-input").getAttribute("placeholder"), t("search.placeholder", "ja"));

    const chosen = await startOn(() => look({ languages: ["en"] }), { store: { "pb-lang": "en" } });
    await chosen.tell(look({ languages: ["ja"] }));
    assert.equal(chosen.document.documentElement.lang, "en");
  });
});

describe("text scaling", () => {
  test("a new scaling asks for the bar's layout again, which the host makes taller; the same one does not", async () => {
    const page = await startOn(() => look({ textScale: 1 }));
    const modes = () => page.shell.argsOf("set_ui_mode").length;
    const before = modes();
    await page.tell(look({ textScale: 1 }));
    assert.equal(modes(), before);
    await page.tell(look({ textScale: 1.5 }));
    assert.deepEqual(page.shell.argsOf("set_ui_mode").slice(before), [{ mode: "bar" }]);
  });
});

describe("font", () => {
  test("the desktop's family first, quoted; anything unusable leaves the page's fonts", () => {
    const cases = [
      ["Cantarell", `"Cantarell", ${FONT_FALLBACK}`],
      ["Noto Sans", `"Noto Sans", ${FONT_FALLBACK}`],
      ['Evil"; } body { color: red', `"Evil\\"; } body { color: red", ${FONT_FALLBACK}`],
      ["Back\\slash", `"Back\\\\slash", ${FONT_FALLBACK}`],
      ["", FONT_FALLBACK],
      ["   ", FONT_FALLBACK],
      [undefined, FONT_FALLBACK],
      [42, `"42", ${FONT_FALLBACK}`],
      ["Line\nbreak", FONT_FALLBACK],
      ["x".repeat(101), FONT_FALLBACK],
    ];
    for (const [family, expected] of cases) assert.equal(fontStack(family), expected, JSON.stringify(family));
  });

  test("the page's root carries the desktop's font, and a later one replaces it", async () => {
    const page = await startOn(() => look({ font: { family: "Cantarell", size: 11 } }));
    const font = () => page.document.documentElement.style.getPropertyValue("--ui-font");
    assert.equal(font(), `"Cantarell", ${FONT_FALLBACK}`);
    await page.tell(look({ font: "not an object" }));
    assert.equal(font(), FONT_FALLBACK);
  });
});
