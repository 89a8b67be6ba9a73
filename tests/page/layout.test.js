// Structure of the bar page (ui/index.html) and the hooks in ui/styles.css that
// the scripts rely on: ids, classes, keys, order of elements. Layout itself is
// looked at with tests/e2e/page_screenshots.py.

import { test, describe, before } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { JSDOM } from "jsdom";
import { i18nDict } from "../../ui/i18n.js";

const UI = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "ui");
const HTML = fs.readFileSync(path.join(UI, "index.html"), "utf8");
const CSS = fs.readFileSync(path.join(UI, "styles.css"), "utf8");

let doc;
before(() => {
  // Parse only: no scripts run, so this is the markup as shipped.
  doc = new JSDOM(HTML).window.document;
});

const $ = (id) => doc.getElementById(id);
const classes = (el) => [...el.classList].sort().join(" ");
const text = (el) => el.textContent.replace(/\s+/g, " ").trim();


describe("document", () => {
  test("root, head and the entry module at the end of the body", () => {
    const root = doc.documentElement;
    assert.equal(root.getAttribute("lang"), "fr");
    assert.equal(root.getAttribute("data-theme"), "dark");
    assert.equal(doc.title, "Pellix Toolbar");
    assert.equal(doc.querySelector("meta[charset]").getAttribute("charset").toUpperCase(), "UTF-8");
    assert.equal(doc.querySelector('meta[name="viewport"]').getAttribute("content"),
      "width=device-width, initial-scale=1.0");
    assert.equal(doc.querySelector('link[rel="stylesheet"]').getAttribute("href"), "styles.css");

    // The entry imports every other module of the page, i18n.js among them.
    const scripts = [...doc.querySelectorAll("script")].map((s) => [s.getAttribute("type"), s.getAttribute("src")]);
    assert.deepEqual(scripts, [["module", "renderer.js"]]);
    assert.equal(doc.body.lastElementChild.getAttribute("src"), "renderer.js", "the script is the body's last element");
  });

  test("body holds the bar, the toast, the settings panel, the site picker, then the script", () => {
    const kids = [...doc.body.children].map((el) => el.id || el.className || el.getAttribute("src"));
    assert.deepEqual(kids, ["bar", "toast", "settings-modal", "site-picker-modal", "renderer.js"]);
    assert.equal(classes($("toast")), "hidden toast");
    assert.equal(classes($("settings-modal")), "hidden modal-overlay");
    assert.equal(classes($("site-picker-modal")), "hidden modal-overlay");
  });

  test("every id the scripts look up exists exactly once, and no id is used twice", () => {
    const expected = [
      // bar
      "search-input", "voice-btn", "site-current", "site-current-icon", "site-current-name",
      "search-btn", "search-history", "apps", "cpu-stats", "weather", "weather-icon", "weather-temp",
      "always-top-btn", "settings-btn", "minimize-btn",
      // overlays
      "toast", "settings-modal", "site-picker-modal", "modal-close", "picker-close", "site-menu",
      // settings panel
      "modal-version", "status-msg", "weather-city", "weather-enable", "autostart-enable",
      "settings-lang-grid", "section-engines", "engine-name", "engine-url", "engine-keyword", "add-engine-btn",
      "engine-list", "theme-dark", "theme-light", "transparency-select", "section-shortcuts",
      "shortcut-name", "shortcut-app", "add-shortcut-btn", "shortcut-list", "about-text",
      "legal-year", "legal-tos", "legal-privacy", "legal-site", "footnote",
    ];
    for (const id of expected) {
      assert.equal(doc.querySelectorAll(`[id="${id}"]`).length, 1, `#${id} must exist once`);
    }
    const all = [...doc.querySelectorAll("[id]")].map((el) => el.id);
    const dupes = all.filter((id, i) => all.indexOf(id) !== i);
    assert.deepEqual(dupes, []);
  });
});

describe("bar", () => {
  test("the bar is the body's first child and has the 14 parts in order", () => {
    const bar = doc.body.firstElementChild;
    assert.equal(bar.className, "bar");
    const parts = [...bar.children].map((el) => `${el.localName}${el.id ? "#" + el.id : ""}.${classes(el)}`);
    assert.deepEqual(parts, [
      "div.drag-handle",
      "div.divider",
      "div.brand",
      "div.divider",
      "div.search-wrap",
      "div.divider",
      "div#apps.apps",
      "div.divider",
      "div.stat",
      "div.divider",
      "div#weather.hidden weather",
      "button#always-top-btn.active icon-btn",
      "button#settings-btn.icon-btn",
      "div.win-controls",
    ]);
  });

  test("handle, logo, status widgets and window buttons carry their content and tooltips", () => {
    const handle = doc.querySelector(".drag-handle");
    assert.equal(handle.getAttribute("title"), "Déplacer la barre");
    assert.equal(handle.hasAttribute("data-i18n-title"), false, "the handle's tooltip is not localised");
    assert.equal(handle.querySelectorAll(":scope > span.dot").length, 3);

    const logo = doc.querySelector(".brand > img.brand-logo");
    assert.equal(logo.getAttribute("src"), "assets/logo.png");
    assert.equal(logo.getAttribute("alt"), "Pellix");
    assert.equal(logo.getAttribute("draggable"), "false");

    assert.equal(doc.querySelector(".stat").getAttribute("data-i18n-title"), "stats.tooltip");
    assert.equal($("cpu-stats").parentElement.className, "stat");
    assert.equal($("cpu-stats").textContent, "—");
    assert.equal($("weather").getAttribute("data-i18n-title"), "weather.title");
    assert.equal($("weather-icon").parentElement, $("weather"));
    assert.equal($("weather-icon").textContent, "⛅");
    assert.equal($("weather-temp").textContent, "--°");

    // The bar view writes this title for the state the button shows, in the current language.
    assert.equal($("always-top-btn").hasAttribute("data-i18n-title"), false);
    assert.equal($("always-top-btn").getAttribute("title"), i18nDict("fr")["top.on"]);
    assert.equal($("settings-btn").getAttribute("data-i18n-title"), "settings.tooltip");
    assert.equal($("minimize-btn").parentElement.className, "win-controls");
    assert.equal(classes($("minimize-btn")), "icon-btn");
    assert.equal($("minimize-btn").getAttribute("data-i18n-title"), "win.minimize");
  });

  test("the search area: field, voice button, site button, search button, then the history dropdown", () => {
    const wrap = doc.querySelector(".search-wrap");
    const parts = [...wrap.children].map((el) => el.id || el.className);
    assert.deepEqual(parts, ["search-input", "voice-btn", "picker", "search-btn", "search-history"]);

    const input = $("search-input");
    assert.equal(input.getAttribute("type"), "text");
    assert.equal(input.getAttribute("data-i18n"), "search.placeholder");
    assert.equal(input.getAttribute("autocomplete"), "off");
    assert.equal(input.getAttribute("spellcheck"), "false");

    assert.equal($("voice-btn").className, "voice-btn");
    assert.equal($("voice-btn").getAttribute("data-i18n-title"), "voice.btn");
    assert.equal($("search-btn").getAttribute("data-i18n-title"), "search.btn");

    const site = $("site-current");
    assert.equal(site.parentElement.className, "picker");
    assert.equal(site.className, "picker-current");
    assert.equal(site.getAttribute("data-i18n-title"), "picker.tooltip");
    assert.deepEqual([...site.children].map((el) => el.id || el.localName),
      ["site-current-icon", "site-current-name", "svg"]);
    assert.equal($("site-current-icon").className, "favicon");
    assert.equal($("site-current-icon").getAttribute("alt"), "");
    assert.equal($("site-current-icon").getAttribute("draggable"), "false");
    assert.equal($("site-current-name").textContent, "Google");

    assert.equal(classes($("search-history")), "hidden history-drop");
    assert.equal($("search-history").children.length, 0);
  });

  test("the six base app buttons, in bar order, with program names and tooltip keys", () => {
    const buttons = [...$("apps").children];
    assert.deepEqual(buttons.map((b) => [b.localName, b.className, b.dataset.app, b.dataset.i18nTitle]), [
      ["button", "app-btn", "explorer.exe", "apps.explorer"],
      ["button", "app-btn", "cmd.exe", "apps.terminal"],
      ["button", "app-btn", "powershell.exe", "apps.powershell"],
      ["button", "app-btn", "calc.exe", "apps.calc"],
      ["button", "app-btn", "notepad.exe", "apps.notepad"],
      ["button", "app-btn", "taskmgr.exe", "apps.taskmgr"],
    ]);
  });

  test("icons are stroked 24-unit drawings at their sizes, so they take the button's colour", () => {
    const sizes = [
      ["#voice-btn svg", "15"], ["#site-current svg", "10"], ["#search-btn svg", "15"],
      ["#always-top-btn svg", "15"], ["#settings-btn svg", "16"], ["#minimize-btn svg", "14"],
      ["#modal-close svg", "15"], ["#picker-close svg", "15"],
      ...[...Array(6).keys()].map((i) => [`#apps .app-btn:nth-child(${i + 1}) svg`, "16"]),
    ];
    for (const [sel, size] of sizes) {
      const svg = doc.querySelector(sel);
      assert.ok(svg, `${sel} missing`);
      assert.equal(svg.getAttribute("width"), size, sel);
      assert.equal(svg.getAttribute("height"), size, sel);
    }
    for (const svg of doc.querySelectorAll("svg")) {
      assert.equal(svg.getAttribute("viewBox"), "0 0 24 24");
      assert.equal(svg.getAttribute("fill"), "none");
      assert.equal(svg.getAttribute("stroke"), "currentColor");
      assert.ok(svg.children.length > 0, "an icon has a drawing");
    }
  });
});

describe("panels", () => {
  test("both panels: overlay > card > header, body (and the settings footer)", () => {
    for (const [id, closeId, footer] of [["settings-modal", "modal-close", true], ["site-picker-modal", "picker-close", false]]) {
      const card = $(id).firstElementChild;
      assert.equal(card.className, "modal-card", id);
      assert.deepEqual([...card.children].map((el) => el.className),
        footer ? ["modal-header", "modal-body", "modal-footer"] : ["modal-header", "modal-body"], id);

      const header = card.querySelector(".modal-header");
      const [logo, titles, close] = header.children;
      assert.equal(header.children.length, 3, id);
      assert.equal(logo.className, "modal-logo");
      assert.equal(logo.getAttribute("src"), "assets/logo.png");
      assert.equal(logo.getAttribute("alt"), "Pellix");
      assert.equal(logo.getAttribute("draggable"), "false");
      assert.ok(titles.querySelector("h2"), id);
      assert.ok(titles.querySelector("p.modal-subtitle"), id);
      assert.equal(close.id, closeId);
      assert.equal(classes(close), "danger icon-btn");
      assert.equal(close.getAttribute("data-i18n-title"), "win.close");
    }
    assert.equal($("footnote").localName, "footer");
    assert.equal($("footnote").className, "modal-footer");
  });

  test("site picker: titles by key, an empty menu for the script to fill", () => {
    const card = $("site-picker-modal");
    assert.equal(card.querySelector("h2").getAttribute("data-i18n"), "picker.title");
    assert.equal(card.querySelector(".modal-subtitle").getAttribute("data-i18n"), "picker.subtitle");
    assert.equal($("site-menu").className, "site-menu-modal");
    assert.equal($("site-menu").parentElement.className, "modal-body");
    assert.equal($("site-menu").children.length, 0);
  });

  test("settings header: fixed title and the version line", () => {
    const h2 = $("settings-modal").querySelector("h2");
    assert.equal(h2.textContent, "Pellix Toolbar");
    assert.equal(h2.hasAttribute("data-i18n"), false);
    assert.equal($("modal-version").className, "modal-subtitle");
    // The settings view writes this line: the panel's title until the host tells the version.
    assert.equal($("modal-version").hasAttribute("data-i18n"), false);
    assert.equal($("modal-version").textContent, i18nDict("fr")["settings.title"]);
  });

  test("settings body: status line, then the nine sections in order with their controls", () => {
    const body = $("settings-modal").querySelector(".modal-body");
    assert.equal(body.firstElementChild, $("status-msg"));
    assert.equal($("status-msg").className, "status-msg");

    const sections = [...body.children].slice(1);
    assert.ok(sections.every((s) => s.localName === "section" && s.className === "modal-section"));
    assert.deepEqual(sections.map((s) => s.querySelector(":scope > h3").getAttribute("data-i18n")), [
      "weather.section", "startup.section", "hotkey.label", "lang.section", "engines.section",
      "theme.section", "transp.section", "sh.section", "about.section",
    ]);
    assert.equal(sections[2].id, "section-hotkey");
    assert.equal(sections[4].id, "section-engines");
    assert.equal(sections[7].id, "section-shortcuts");

    // Which controls sit in which section, in order.
    const ids = (s) => [...s.querySelectorAll("[id]")].map((el) => el.id);
    assert.deepEqual(ids(sections[0]), ["weather-city", "weather-enable"]);
    assert.deepEqual(ids(sections[1]), ["autostart-enable"]);
    assert.deepEqual(ids(sections[2]), ["hotkey-keys", "hotkey-record", "hotkey-note"]);
    assert.deepEqual(ids(sections[3]), ["settings-lang-grid"]);
    assert.deepEqual(ids(sections[4]), ["engine-name", "engine-url", "engine-keyword", "add-engine-btn", "engine-list"]);
    assert.deepEqual(ids(sections[5]), ["theme-auto", "theme-dark", "theme-light"]);
    assert.deepEqual(ids(sections[6]), ["transparency-select"]);
    assert.deepEqual(ids(sections[7]), ["shortcut-name", "shortcut-app", "add-shortcut-btn", "shortcut-list", "forget-usage-btn"]);
    assert.deepEqual(ids(sections[8]), ["about-text", "legal-year", "legal-tos", "legal-privacy", "legal-site"]);
  });

  test("settings controls: fields, switches, buttons and lists", () => {
    for (const id of ["weather-city", "engine-name", "engine-url", "engine-keyword", "shortcut-name", "shortcut-app"]) {
      assert.equal($(id).getAttribute("type"), "text", id);
      assert.equal($(id).parentElement.className, "field", `${id} sits in a field`);
      assert.ok($(id).parentElement.querySelector(`label[for="${id}"]`), `${id} has its label`);
    }
    // The city field alone keeps the browser's completion and spelling.
    assert.equal($("weather-city").hasAttribute("autocomplete"), false);
    assert.equal($("weather-city").hasAttribute("spellcheck"), false);
    assert.equal($("weather-city").getAttribute("placeholder"), "Paris");
    for (const id of ["engine-name", "engine-url", "engine-keyword", "shortcut-name", "shortcut-app"]) {
      assert.equal($(id).getAttribute("autocomplete"), "off", id);
      assert.equal($(id).getAttribute("spellcheck"), "false", id);
    }
    assert.equal($("engine-name").getAttribute("data-i18n"), "engines.name");
    assert.equal($("shortcut-name").getAttribute("data-i18n"), "sh.name");
    assert.match($("engine-url").getAttribute("placeholder"), /^https:\/\/[^/]+\/search\?q=\{q\}$/);
    assert.equal($("shortcut-app").getAttribute("placeholder"), "firefox ou gimp");

    for (const id of ["weather-enable", "autostart-enable"]) {
      const box = $(id);
      assert.equal(box.getAttribute("type"), "checkbox");
      assert.equal(box.checked, true, `${id} is ticked in the markup`);
      const sw = box.parentElement;
      assert.equal(sw.localName, "label");
      assert.equal(sw.className, "switch");
      assert.equal(sw.querySelector(".switch-slider").localName, "span");
      assert.equal(sw.parentElement.className, "switch-row");
    }

    assert.equal(classes($("add-engine-btn")), "btn primary");
    assert.equal(classes($("add-shortcut-btn")), "btn primary");
    assert.equal($("add-engine-btn").getAttribute("data-i18n"), "engines.add");
    assert.equal($("add-shortcut-btn").getAttribute("data-i18n"), "sh.add");
    assert.equal($("theme-auto").className, "btn");
    assert.equal($("theme-dark").className, "btn");
    assert.equal($("theme-light").className, "btn");

    for (const id of ["engine-list", "shortcut-list"]) {
      assert.equal($(id).localName, "ul", id);
      assert.equal($(id).className, id);
      assert.equal($(id).children.length, 0, `${id} is drawn by the script`);
    }
  });

  test("transparency list: five options with values and keys", () => {
    const select = $("transparency-select");
    assert.equal(select.localName, "select");
    assert.equal(select.className, "select");
    assert.deepEqual([...select.options].map((o) => [o.value, o.getAttribute("data-i18n")]), [
      ["0", "transp.none"], ["10", "transp.10"], ["20", "transp.20"], ["30", "transp.30"], ["40", "transp.40"],
    ]);
  });

  test("language cards: 17 buttons in order, each with its flag and own name", () => {
    const cards = [...$("settings-lang-grid").children];
    assert.equal($("settings-lang-grid").className, "lang-grid");
    const expected = [
      ["fr", "Français", "fr.webp"], ["en", "English", "en.webp"], ["es", "Español", "es.webp"],
      ["de", "Deutsch", "de.webp"], ["pt", "Português", "pt.webp"], ["zh", "中文", "zh.webp"],
      ["hi", "हिन्दी", "hi.webp"], ["ar", "العربية", "ar.webp"], ["ru", "Русский", "ru.webp"],
      ["id", "Bahasa Indonesia", "id.webp"], ["ja", "日本語", "ja.webp"], ["it", "Italiano", "it.webp"],
      ["tr", "Türkçe", "tr.webp"], ["ko", "한국어", "ko.webp"], ["nl", "Nederlands", "nl.svg"],
      ["pl", "Polski", "pl.svg"], ["vi", "Tiếng Việt", "vi.svg"],
    ];
    assert.deepEqual(cards.map((c) => [c.dataset.lang, text(c), c.querySelector("img").getAttribute("src")]),
      expected.map(([code, name, file]) => [code, name, "assets/flags/" + file]));
    for (const card of cards) {
      assert.equal(card.localName, "button");
      assert.equal(card.className, "lang-card", "no card is marked before the script runs");
      const img = card.querySelector("img");
      assert.equal(img.getAttribute("alt"), "");
      assert.equal(img.getAttribute("width"), "24");
      assert.equal(img.getAttribute("height"), "16");
    }
  });

  test("flag files and the logo that the page refers to are present", () => {
    const srcs = new Set([...doc.querySelectorAll("img[src]")].map((img) => img.getAttribute("src")));
    for (const src of srcs) {
      assert.ok(fs.existsSync(path.join(UI, src)), `ui/${src} missing`);
    }
  });

  test("about section: about text and the legal line with three outside links", () => {
    assert.equal(classes($("about-text")), "hint");
    assert.equal($("about-text").getAttribute("data-i18n"), "about.text");
    const legal = $("legal-year").closest("p");
    assert.equal(classes(legal), "hint legal-links");
    assert.match($("legal-year").textContent, /^\d{4}$/);
    const links = [...legal.querySelectorAll("a")];
    assert.deepEqual(links.map((a) => [a.id, a.getAttribute("data-i18n")]),
      [["legal-tos", "legal.tos"], ["legal-privacy", "legal.privacy"], ["legal-site", "legal.site"]]);
    for (const a of links) {
      // The script hands each href to the host's URL opener, which takes only http(s).
      assert.match(a.getAttribute("href"), /^https:\/\/\S+$/, a.id);
    }
    assert.match(text(legal), / · Conditions d'utilisation · Politique de confidentialité · /);
  });
});

describe("texts", () => {
  test("every localisation key of the page exists in the French dictionary, and the markup shows its French text", () => {
    const fr = i18nDict("fr");
    const missing = [];
    const differs = [];
    // Initial texts that start-up replaces on purpose: two example placeholders and a shorter about text.
    const examples = new Set(["engine-name", "shortcut-name", "about-text"]);
    for (const el of doc.querySelectorAll("[data-i18n]")) {
      const key = el.getAttribute("data-i18n");
      if (typeof fr[key] !== "string" || fr[key] === "") { missing.push(key); continue; }
      if (examples.has(el.id)) continue;
      const shown = el.localName === "input" ? el.getAttribute("placeholder") : text(el);
      if (shown !== fr[key]) differs.push(`${key}: ${JSON.stringify(shown)} vs ${JSON.stringify(fr[key])}`);
    }
    for (const el of doc.querySelectorAll("[data-i18n-title]")) {
      const key = el.getAttribute("data-i18n-title");
      if (typeof fr[key] !== "string" || fr[key] === "") { missing.push(key); continue; }
      if (el.getAttribute("title") !== fr[key]) differs.push(`title ${key}: ${el.getAttribute("title")} vs ${fr[key]}`);
    }
    assert.deepEqual(missing, [], "keys absent from the French dictionary");
    assert.deepEqual(differs, [], "initial texts that are not the French ones");
  });

  test("the {q} of the engines hint and address label is marked up as code before start-up", () => {
    const hint = $("section-engines").querySelector('[data-i18n="engines.hint"]');
    const label = $("section-engines").querySelector('[data-i18n="engines.url"]');
    assert.equal(hint.querySelector("code").textContent, "{q}");
    assert.equal(label.querySelector("code").textContent, "{q}");
  });
});

describe("stylesheet hooks", () => {
  let sheet;
  before(() => {
    const { window } = new JSDOM("<!DOCTYPE html><style></style>");
    window.document.querySelector("style").textContent = CSS;
    sheet = window.document.styleSheets[0];
  });

  const styleRules = () => [...sheet.cssRules].filter((r) => r.selectorText);
  const rulesFor = (selector) => styleRules().filter((r) => r.selectorText.split(",").map((s) => s.trim()).includes(selector));

  test("both themes define every theme token", () => {
    const tokens = ["--bg", "--bg-soft", "--bar-bg", "--bar-border", "--text", "--text-dim",
      "--input-bg", "--input-bg-focus", "--hover", "--shadow"];
    for (const sel of [':root[data-theme="dark"]', ':root[data-theme="light"]']) {
      const rule = rulesFor(sel)[0];
      assert.ok(rule, `${sel} missing`);
      for (const token of tokens) {
        assert.notEqual(rule.style.getPropertyValue(token).trim(), "", `${sel} lacks ${token}`);
      }
    }
    const root = rulesFor(":root").find((r) => r.style.getPropertyValue("--violet-400"));
    for (const token of ["--violet-300", "--violet-400", "--violet-500", "--violet-600", "--ease"]) {
      assert.notEqual(root.style.getPropertyValue(token).trim(), "", token);
    }
  });

  test("only the bar's background follows --bar-opacity, mixed in sRGB with transparent", () => {
    const users = styleRules().filter((r) => r.cssText.includes("--bar-opacity"));
    assert.deepEqual(users.map((r) => r.selectorText), [".bar"]);
    const bg = users[0].style.getPropertyValue("background");
    assert.match(bg, /color-mix\(in srgb, var\(--bar-bg\) calc\(var\(--bar-opacity, 1\) \* 100%\), transparent\)/);
  });

  test("hidden and hidden-by-modal take the element out of display over every other rule", () => {
    for (const sel of [".hidden", ".bar.hidden-by-modal"]) {
      const rule = rulesFor(sel)[0];
      assert.ok(rule, sel);
      assert.equal(rule.style.getPropertyValue("display"), "none", sel);
      assert.equal(rule.style.getPropertyPriority("display"), "important", sel);
    }
  });

  test("the page background stays transparent and the pulse animation is defined", () => {
    const page = rulesFor("html").find((r) => r.style.getPropertyValue("background"));
    assert.equal(page.style.getPropertyValue("background"), "transparent");
    const pulse = [...sheet.cssRules].find((r) => r.name === "voice-pulse");
    assert.ok(pulse, "@keyframes voice-pulse missing");
    assert.ok(rulesFor(".voice-btn.listening")[0].style.getPropertyValue("animation").includes("voice-pulse"));
  });

  test("every class the markup or the scripts use has a style rule", () => {
    const fromScripts = [
      "app-btn-custom", "app-btn-icon", "listening", "ok", "ko", "active", "hidden-by-modal",
      "site-group", "site-item", "history-head", "history-clear", "history-item", "history-empty",
      "engine-item", "engine-name", "engine-url", "engine-del", "engine-empty", "engine-keyword",
      "search-group", "answer-calc", "answer-keyword", "answer-session", "answer-icon", "answer-text",
      "answer-hint", "asking", "site-keyword",
      "shortcut-item", "base", "shortcut-icon", "shortcut-name", "shortcut-app", "shortcut-badge", "shortcut-input",
    ];
    // A class that only marks elements for the scripts, and one whose look is hover-only.
    const unstyled = new Set(["app-btn-custom", "danger"]);
    const fromMarkup = [...doc.querySelectorAll("[class]")]
      .filter((el) => el.namespaceURI === "http://www.w3.org/1999/xhtml")
      .flatMap((el) => [...el.classList]);
    // The element a selector draws is its last compound; a rule that applies only
    // on hover or to a child does not give the class its resting look.
    const subjects = styleRules()
      .flatMap((r) => r.selectorText.split(","))
      .map((sel) => sel.trim().split(/\s*[\s>+~]\s*/).pop())
      .filter((compound) => !compound.includes(":"));
    const missing = [...new Set([...fromMarkup, ...fromScripts])]
      .filter((c) => !unstyled.has(c))
      .filter((c) => !subjects.some((compound) => new RegExp(`\\.${c}(?![\\w-])`).test(compound)));
    assert.deepEqual(missing, []);
  });
});
