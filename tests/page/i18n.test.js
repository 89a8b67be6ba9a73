// Localisation of the bar page: the dictionaries in ui/i18n/ and the
// functions of ui/i18n.js that read them and write them into a document.

import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { JSDOM } from "jsdom";
import * as i18n from "../../ui/i18n.js";
import { DEFAULT_LANG, applyLang, i18nDict, t } from "../../ui/i18n.js";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const UI = path.resolve(HERE, "..", "..", "ui");
const FIXTURE_HTML = fs.readFileSync(path.join(HERE, "fixtures", "i18n-page.html"), "utf8");
const PAGE_HTML = fs.readFileSync(path.join(UI, "index.html"), "utf8");

const LANGS = ["fr", "en", "es", "de", "it", "pt", "nl", "pl", "ru", "id", "ar", "hi", "zh", "ja", "ko", "tr", "vi"];

/** The dictionary of each language, as its own file in ui/i18n/ gives it. */
const I18N = Object.fromEntries(
  await Promise.all(LANGS.map(async (lang) => [lang, (await import(`../../ui/i18n/${lang}.js`)).default]))
);

// Tests may edit the shared dictionaries; each edit is undone after the test.
const undo = [];
afterEach(() => {
  while (undo.length) undo.pop()();
});

/** Sets (or, with undefined, deletes) a text of a dictionary for the current test only. */
function edit(lang, key, text) {
  const dict = I18N[lang];
  const had = Object.prototype.hasOwnProperty.call(dict, key);
  const old = dict[key];
  if (text === undefined) delete dict[key];
  else dict[key] = text;
  undo.push(() => {
    if (had) dict[key] = old;
    else delete dict[key];
  });
}

/** A fresh document of `html`, with `applyLang` bound to it. */
function loadPage(html = FIXTURE_HTML) {
  const win = new JSDOM(html).window;
  win.applyLang = (lang) => applyLang(lang, win.document);
  return win;
}

/** What the user sees of a keyed element, by the same rule that writes it. */
function shown(el) {
  if (el.localName === "input" || el.localName === "textarea") {
    if (el.hasAttribute("placeholder")) return el.getAttribute("placeholder");
    if (el.hasAttribute("value")) return el.value;
  }
  return el.textContent;
}

describe("loading", () => {
  test("exports the three functions and the default language, and sets no global", () => {
    assert.equal(DEFAULT_LANG, "fr");
    assert.deepEqual(Object.keys(i18n).sort(), ["DEFAULT_LANG", "applyLang", "i18nDict", "t"]);
    for (const name of ["t", "i18nDict", "applyLang", "I18N", "DEFAULT_LANG"]) assert.equal(globalThis[name], undefined, name);
  });

  test("one dictionary file per language, each the one the functions read", () => {
    const files = fs.readdirSync(path.join(UI, "i18n")).sort();
    assert.deepEqual(files, LANGS.map((l) => l + ".js").sort());
    for (const lang of LANGS) assert.equal(i18nDict(lang), I18N[lang], lang);
    assert.equal(t("search.btn", "de"), I18N.de["search.btn"]);
  });
});

describe("i18nDict", () => {
  test("gives the dictionary of a known code", () => {
    for (const lang of LANGS) assert.equal(i18nDict(lang), I18N[lang], lang);
  });

  test("falls back to French for any code the table lacks", () => {
    // Codes are exact; names inherited from Object.prototype are not languages.
    for (const lang of ["xx", "", "EN", "en-US", undefined, null, "constructor", "__proto__", "toString"]) {
      assert.equal(i18nDict(lang), I18N.fr, String(lang));
    }
  });
});

describe("t", () => {
  test("language text, then French, then the key itself", () => {
    const cases = [
      // [key, lang, expected]
      ["search.btn", "en", "Search / open"],
      ["search.btn", "xx", "Rechercher / ouvrir"],
      ["search.btn", undefined, "Rechercher / ouvrir"],
      ["engines.empty", "fr", "Aucun moteur personnalisé."],
      ["no.such.key", "en", "no.such.key"],
      ["no.such.key", "xx", "no.such.key"],
      ["constructor", "en", "constructor"],
      ["toString", "fr", "toString"],
    ];
    for (const [key, lang, expected] of cases) {
      assert.equal(t(key, lang), expected, `t(${key}, ${lang})`);
    }
  });

  test("a key missing or empty in one language shows the French text", () => {
    edit("de", "history.clear", undefined);
    edit("it", "theme.dark", "");
    assert.equal(t("history.clear", "de"), "Effacer");
    assert.equal(t("theme.dark", "it"), "Sombre");
    // The other languages keep their own text.
    assert.equal(t("history.clear", "en"), "Clear");
  });

  test("a key empty in French and missing in the language shows the key", () => {
    edit("fr", "grp.tech", "");
    edit("ja", "grp.tech", undefined);
    assert.equal(t("grp.tech", "ja"), "grp.tech");
  });
});

describe("applyLang", () => {
  test("inputs: placeholder when there is one, else value, else nothing", () => {
    const win = loadPage();
    const doc = win.document;
    win.applyLang("en");

    const withPlaceholder = doc.getElementById("with-placeholder");
    assert.equal(withPlaceholder.getAttribute("placeholder"), "Search the web…");
    assert.equal(withPlaceholder.value, "");

    // The example placeholder of the markup is replaced by the key's text.
    assert.equal(doc.getElementById("example-placeholder").getAttribute("placeholder"), "Name");

    const both = doc.getElementById("placeholder-and-value");
    assert.equal(both.getAttribute("placeholder"), "Shortcut name");
    assert.equal(both.value, "saisie", "the placeholder is written, not the value");

    const withValue = doc.getElementById("with-value");
    assert.equal(withValue.value, "Add");
    assert.equal(withValue.hasAttribute("placeholder"), false);

    const bare = doc.getElementById("bare-input");
    assert.equal(bare.hasAttribute("placeholder"), false);
    assert.equal(bare.value, "");

    const area = doc.getElementById("area");
    assert.equal(area.getAttribute("placeholder"), I18N.en["sh.hint"]);
    assert.equal(area.value, "");
  });

  test("other elements get the text as their whole content, markup removed", () => {
    const win = loadPage();
    const doc = win.document;
    win.applyLang("fr");
    for (const [id, key] of [["hint", "engines.hint"], ["url-label", "engines.url"]]) {
      const el = doc.getElementById(id);
      assert.equal(el.querySelector("code"), null, id);
      assert.equal(el.childNodes.length, 1, id);
      assert.equal(el.firstChild.nodeType, win.Node.TEXT_NODE, id);
      assert.equal(el.textContent, I18N.fr[key], id);
      assert.ok(el.textContent.includes("{q}"), id);
    }
    assert.equal(doc.getElementById("opt").textContent, "10 %");
  });

  test("texts are written as text, never parsed as markup", () => {
    const win = loadPage();
    const doc = win.document;
    edit("en", "theme.section", "<b>Theme</b> & co");
    edit("en", "win.close", "<i>x</i>");
    win.applyLang("en");
    const section = doc.getElementById("section");
    assert.equal(section.textContent, "<b>Theme</b> & co");
    assert.equal(section.querySelector("b"), null);
    assert.equal(doc.getElementById("titled").getAttribute("title"), "<i>x</i>");
  });

  test("titles follow data-i18n-title, also beside a text key", () => {
    const win = loadPage();
    const doc = win.document;
    win.applyLang("ja");
    assert.equal(doc.getElementById("titled").getAttribute("title"), I18N.ja["win.close"]);
    assert.equal(doc.getElementById("titled").textContent, "×", "a title key leaves the content alone");
    const both = doc.getElementById("both");
    assert.equal(both.textContent, I18N.ja["engines.add"]);
    assert.equal(both.getAttribute("title"), I18N.ja["search.btn"]);
  });

  test("a key no language has leaves the element as it was", () => {
    const win = loadPage();
    const doc = win.document;
    win.applyLang("en");
    assert.equal(doc.getElementById("unknown-text").textContent, "texte d'origine");
    assert.equal(doc.getElementById("unknown-title").getAttribute("title"), "titre d'origine");
  });

  test("no per-key fallback: a key the language lacks keeps the previous language's text", () => {
    const win = loadPage();
    const doc = win.document;
    edit("en", "theme.section", undefined);
    edit("en", "win.close", "");
    win.applyLang("ko");
    win.applyLang("en");
    assert.equal(doc.getElementById("section").textContent, I18N.ko["theme.section"]);
    assert.equal(doc.getElementById("titled").getAttribute("title"), I18N.ko["win.close"]);
    // Keys the language has are still rewritten.
    assert.equal(doc.getElementById("hint").textContent, I18N.en["engines.hint"]);
  });

  test("every switch rewrites every keyed text; an unknown code shows French", () => {
    const win = loadPage();
    const doc = win.document;
    const keyed = [...doc.querySelectorAll("[data-i18n]")].filter((el) => el.dataset.i18n !== "no.such.key");
    const titled = [...doc.querySelectorAll("[data-i18n-title]")].filter((el) => el.dataset.i18nTitle !== "no.such.key");
    assert.ok(keyed.length >= 10 && titled.length >= 2, "fixture has keyed elements");

    for (const lang of ["en", "ar", "en", ...LANGS, "xx"]) {
      win.applyLang(lang);
      const dict = lang === "xx" ? I18N.fr : I18N[lang];
      for (const el of keyed) {
        if (el.id === "bare-input") continue;
        assert.equal(shown(el), dict[el.dataset.i18n], `${lang}: #${el.id}`);
      }
      for (const el of titled) {
        assert.equal(el.getAttribute("title"), dict[el.dataset.i18nTitle], `${lang}: title of #${el.id}`);
      }
    }
  });

  test("the document's lang and direction follow the language shown; only Arabic reads right to left", () => {
    const win = loadPage();
    const doc = win.document;
    // Arabic first and last: a switch away from it must give the direction back.
    const cases = [
      ["ar", "ar", "rtl"],
      ...LANGS.filter((l) => l !== "ar").map((l) => [l, l, "ltr"]),
      ["ar", "ar", "rtl"],
      // A code the table lacks shows French, and says so.
      ["xx", "fr", "ltr"],
      ["constructor", "fr", "ltr"],
    ];
    for (const [lang, shownLang, dir] of cases) {
      win.applyLang(lang);
      assert.equal(doc.documentElement.getAttribute("lang"), shownLang, lang);
      assert.equal(doc.dir, dir, lang);
      assert.equal(doc.querySelector("body [dir]"), null, `${lang}: the direction is the document's alone`);
    }
  });
});

describe("the bar page", () => {
  test("every key the page carries exists in every language", () => {
    const doc = new JSDOM(PAGE_HTML).window.document;
    const keys = new Set();
    for (const el of doc.querySelectorAll("[data-i18n]")) keys.add(el.getAttribute("data-i18n"));
    for (const el of doc.querySelectorAll("[data-i18n-title]")) keys.add(el.getAttribute("data-i18n-title"));
    assert.ok(keys.size > 30, "the page carries its keys");
    for (const lang of LANGS) {
      const missing = [...keys].filter((k) => !I18N[lang][k]);
      assert.deepEqual(missing, [], lang);
    }
  });

  test("after applyLang the {q} hints are plain text and example placeholders are replaced", () => {
    const win = loadPage(PAGE_HTML);
    const doc = win.document;
    win.applyLang("fr");
    const hint = doc.querySelector('[data-i18n="engines.hint"]');
    const urlLabel = doc.querySelector('label[data-i18n="engines.url"]');
    for (const el of [hint, urlLabel]) {
      assert.equal(el.querySelector("code"), null);
      assert.ok(el.textContent.includes("{q}"));
    }
    assert.equal(hint.textContent, "URL avec {q} remplacé par la recherche.");
    assert.equal(urlLabel.textContent, "URL (avec {q})");
    assert.equal(doc.getElementById("engine-name").getAttribute("placeholder"), "Nom");
    assert.equal(doc.getElementById("shortcut-name").getAttribute("placeholder"), "Nom du raccourci");

    win.applyLang("ar");
    assert.equal(doc.documentElement.getAttribute("lang"), "ar");
    assert.equal(doc.getElementById("engine-name").getAttribute("placeholder"), I18N.ar["engines.name"]);
  });
});

describe("dictionaries", () => {
  const frKeys = Object.keys(I18N.fr);

  test("all 17 have the same 171 keys, each a non-empty plain text", () => {
    assert.equal(frKeys.length, 171);
    for (const key of frKeys) assert.match(key, /^[a-z]+(\.[a-zA-Z0-9]+)+$/, key);
    for (const lang of LANGS) {
      assert.deepEqual(Object.keys(I18N[lang]).sort(), [...frKeys].sort(), lang);
      for (const [key, text] of Object.entries(I18N[lang])) {
        const where = `${lang} ${key}`;
        assert.equal(typeof text, "string", where);
        assert.notEqual(text, "", where);
        assert.equal(text, text.trim(), `${where}: no stray spaces`);
        assert.doesNotMatch(text, /<\/?[a-z]/i, `${where}: no markup`);
      }
    }
  });

  test("tokens that are never translated stand verbatim wherever French has them", () => {
    const tokens = ["{q}", "http(s)://", "PowerShell", "Pellix Toolbar", ". _ - +"];
    const count = (text, token) => text.split(token).length - 1;
    for (const key of frKeys) {
      const fr = I18N.fr[key];
      for (const lang of LANGS) {
        const text = I18N[lang][key];
        for (const token of tokens) {
          assert.equal(count(text, token), count(fr, token), `${lang} ${key}: ${token}`);
        }
        // Percentages are written the same in every language.
        assert.deepEqual(text.match(/\d+ ?%/g), fr.match(/\d+ ?%/g), `${lang} ${key}: percentages`);
      }
    }
    for (const lang of LANGS) {
      for (const key of ["transp.10", "transp.20", "transp.30", "transp.40", "legal.site", "apps.powershell"]) {
        assert.equal(I18N[lang][key], I18N.fr[key], `${lang} ${key}`);
      }
    }
  });

  test("French and English keep their typographic characters", () => {
    const cases = [
      ["fr", "search.placeholder", "Rechercher sur le web…"],
      ["en", "search.placeholder", "Search the web…"],
      ["fr", "picker.subtitle", "Recherche web, réseaux, médias, IA…"],
      ["fr", "lang.hint", "Langue de l'interface et des réponses."],
      ["fr", "msg.engineInvalid", "L'URL doit contenir {q} et commencer par http(s)://."],
      ["en", "msg.shortcutInvalid", "Invalid program or application name (letters, digits, . _ - + and space only)."],
      ["fr", "sh.app", "Programme ou nom d'application"],
      ["fr", "about.section", "À propos"],
    ];
    for (const [lang, key, expected] of cases) assert.equal(I18N[lang][key], expected, `${lang} ${key}`);
  });

  test("the shortcut form speaks of program names, not of exe files, and each language in its own words", () => {
    for (const key of ["sh.app", "msg.shortcutInvalid", "apps.missing"]) {
      const texts = LANGS.map((lang) => I18N[lang][key]);
      for (const [i, text] of texts.entries()) assert.doesNotMatch(text, /exe/i, `${LANGS[i]} ${key}`);
      assert.equal(new Set(texts).size, LANGS.length, `${key}: no language copies another`);
    }
  });

  test("languages with their own script use it, beyond the few untranslated names", () => {
    const scripts = {
      ru: /\p{Script=Cyrillic}/u,
      ar: /\p{Script=Arabic}/u,
      hi: /\p{Script=Devanagari}/u,
      zh: /\p{Script=Han}/u,
      ja: /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u,
      ko: /\p{Script=Hangul}/u,
    };
    // Names and abbreviations that these languages commonly leave in Latin letters.
    const latinAllowed = new Set([
      "apps.powershell", "stats.tooltip", "legal.site", "grp.ai", "grp.social",
      "transp.10", "transp.20", "transp.30", "transp.40",
    ]);
    for (const [lang, script] of Object.entries(scripts)) {
      const untranslated = frKeys.filter((k) => !script.test(I18N[lang][k]) && !latinAllowed.has(k));
      assert.deepEqual(untranslated, [], lang);
    }
  });
});
