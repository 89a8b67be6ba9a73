// Start-up of the bar page: store defaults, stored settings, a store full of
// garbage, transparency parsing, and how the page is loaded.

import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { JSDOM } from "jsdom";
import { loadPage, pageWindow, startPage, closePages, settle, fakeShell, fakeFetch, UI } from "./helpers/page.js";
import { letterAvatar } from "../../ui/favicon.js";
import { createAppearance, opacityFor } from "../../ui/features/appearance.js";
import { createStore } from "../../ui/store.js";
import { siteUrl } from "../../ui/sites.js";

afterEach(closePages);

/** The code of the language cards marked active. */
function activeCards(page) {
  return Array.from(page.document.querySelectorAll(".lang-card.active")).map((c) => c.dataset.lang);
}

describe("first start with an empty store", () => {
  test("dark, French, opaque, Google, Paris, both switches on", async () => {
    const page = await startPage();
    const { document, $, shell } = page;

    assert.equal(document.documentElement.getAttribute("data-theme"), "dark");
    assert.equal(document.documentElement.style.getPropertyValue("--bar-opacity"), "1");
    assert.deepEqual(activeCards(page), ["fr"]);
    assert.equal($("site-current-name").textContent, "Google");
    assert.equal($("weather-city").value, "Paris");
    assert.equal($("weather-enable").checked, true);
    assert.equal($("autostart-enable").checked, true);
    assert.equal($("transparency-select").value, "0");
    assert.equal($("engine-list").textContent, page.t("engines.empty"));
    assert.ok(!$("weather").classList.contains("hidden"));

    assert.deepEqual(shell.argsOf("set_autostart"), [{ enabled: true }]);
    assert.deepEqual(shell.argsOf("get_weather"), [{ city: "Paris" }]);
    assert.equal($("cpu-stats").textContent, "CPU 7% · RAM 43%");
    assert.deepEqual(page.errors, []);
  });

  test("asks for the desktop's look first, gives the tray its texts, asks for the bar UI mode once, after the version line, then says it is ready, before autostart, the shortcut and refreshes", async () => {
    const { shell, $ } = await startPage();
    const order = shell.names().filter((n) => n !== "app_icon" && n !== "find_app");
    assert.deepEqual(order, ["desktop_look", "set_tray_texts", "get_config", "set_ui_mode", "bar_ready", "set_autostart", "get_shortcut", "get_system_stats",
      "get_weather"]);
    assert.deepEqual(shell.argsOf("set_ui_mode"), [{ mode: "bar" }]);
    assert.equal($("modal-version").textContent, "v1.0.0 — pellix-toolbar");
  });

  test("a failing bar UI mode and version query do not stop start-up", async () => {
    const shell = fakeShell({
      get_config: () => {
        throw "boom";
      },
      set_ui_mode: () => {
        throw "mode inconnu";
      },
    });
    const page = await startPage({ shell });
    assert.equal(page.$("modal-version").textContent, page.t("settings.title"));
    assert.ok(shell.names().includes("set_autostart"));
    assert.ok(shell.names().includes("get_weather"));
  });
});

test("stored settings are applied at start", async () => {
  const page = await startPage({
    store: {
      "pb-theme": "light",
      "pb-lang": "en",
      "pb-transparency": "20",
      "pb-site": "youtube",
      "pb-autostart": "off",
      "pb-weather-enabled": "off",
      "pb-city": "Lyon",
    },
  });
  const { document, $, shell } = page;
  assert.equal(document.documentElement.getAttribute("data-theme"), "light");
  assert.deepEqual(activeCards(page), ["en"]);
  assert.equal(document.documentElement.style.getPropertyValue("--bar-opacity"), "0.8");
  assert.equal($("transparency-select").value, "20");
  assert.equal($("site-current-name").textContent, "YouTube");
  assert.equal($("weather-city").value, "Lyon");
  assert.equal($("weather-enable").checked, false);
  assert.ok($("weather").classList.contains("hidden"));
  // A later start asks the desktop instead of sending the stored choice.
  assert.deepEqual(shell.argsOf("set_autostart"), []);
  assert.equal(shell.argsOf("get_autostart").length, 1);
  assert.deepEqual(shell.argsOf("get_weather"), []);
  assert.equal($("search-input").getAttribute("placeholder"), page.t("search.placeholder", "en"));
});

test("the weather chip shows only when the weather is on, and is settled before the bar first shows", async () => {
  for (const [stored, shown] of [["off", false], [undefined, true], ["on", true]]) {
    const label = `pb-weather-enabled ${stored}`;
    // The chip as the user would see it at every moment the page reaches the host.
    const seen = [];
    const shell = fakeShell();
    const invoke = shell.invoke;
    let page = null;
    shell.invoke = (cmd, args) => {
      seen.push([cmd, !page.$("weather").classList.contains("hidden")]);
      return invoke(cmd, args);
    };
    page = loadPage({ shell, store: stored ? { "pb-weather-enabled": stored } : {} });
    assert.ok(page.$("weather").classList.contains("hidden"), `${label}: hidden before the script runs`);
    await page.app.start();
    await settle();
    assert.ok(seen.some(([cmd]) => cmd === "bar_ready"), label);
    for (const [cmd, visible] of seen.filter(([cmd]) => cmd === "bar_ready" || !shown)) {
      assert.equal(visible, shown, `${label}: at ${cmd}`);
    }
    assert.equal(!page.$("weather").classList.contains("hidden"), shown, label);
  }
});

test("only \"off\" switches weather off", async () => {
  const { shell, $ } = await startPage({ store: { "pb-weather-enabled": "no" } });
  assert.equal($("weather-enable").checked, true);
  assert.equal(shell.argsOf("get_weather").length, 1);
});

test("a store full of garbage never breaks start-up", async () => {
  const junkList = JSON.stringify([null, 3, "x", [1], { id: "7", name: "Wiki", url: "https://fr.wikipedia.org/w/index.php?search={q}" }]);
  const fetch = fakeFetch(() => new TypeError("offline"));
  const page = await startPage({
    fetch,
    store: {
      "pb-theme": "purple",
      "pb-lang": "xx",
      "pb-transparency": "abc",
      "pb-site": "custom:999",
      "pb-custom-engines": junkList,
      "pb-custom-apps": '{"id":1}',
      "pb-history": "{not json",
    },
  });
  const { document, $, shell } = page;

  assert.deepEqual(page.errors, []);
  assert.equal(document.documentElement.getAttribute("data-theme"), "dark");
  assert.equal(document.documentElement.style.getPropertyValue("--bar-opacity"), "1");
  assert.equal($("transparency-select").selectedIndex, -1, "no option for a value that is none of them");
  assert.deepEqual(activeCards(page), [], "no card for an unknown language");
  assert.equal($("engine-name").getAttribute("placeholder"), page.t("engines.name", "fr"), "French texts");

  // The one valid engine survives; the rest of the list is ignored.
  assert.deepEqual(Array.from($("site-menu").querySelectorAll('[data-site^="custom:"]'), (b) => b.dataset.site), ["custom:7"]);
  assert.equal($("engine-list").querySelectorAll(".engine-item").length, 1);
  assert.equal($("apps").querySelectorAll(".app-btn-custom").length, 0);

  // A deleted custom engine that is still selected shows its id and searches with Google.
  assert.equal($("site-current-name").textContent, "custom:999");
  assert.equal($("site-current-icon").getAttribute("src"), letterAvatar(""));
  $("search-btn").click();
  await settle();
  assert.match(shell.argsOf("open_url")[0].url, /^https:\/\/www\.google\.com\/search\?q=$/);

  // Start-up went to its end.
  assert.ok(shell.names().includes("set_ui_mode"));
  assert.ok(shell.names().includes("get_system_stats"));
});

// Records whose text conversion throws, mixed with good ones: the page
// starts whole, keeps the good records, and the settings panel opens.
test("records that cannot be read are dropped and the bar starts complete", async () => {
  const page = await startPage({
    store: {
      "pb-custom-engines": JSON.stringify([
        { toString: 1 },
        { id: 5, name: { toString: 1 }, url: "https://x/{q}" },
        { id: 7, name: "Wiki", url: "https://fr.wikipedia.org/w/index.php?search={q}" },
      ]),
      "pb-custom-apps": JSON.stringify([
        { id: 1, name: { toString: 1 }, app: "calc", enabled: true },
        { id: 2, name: "Code", app: "code", enabled: true },
        { toString: 1, valueOf: 1 },
      ]),
      "pb-site": "custom:5",
    },
  });
  const { $, shell } = page;
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.consoleErrors, []);
  assert.deepEqual(Array.from($("site-menu").querySelectorAll('[data-site^="custom:"]'), (b) => b.dataset.site), ["custom:7"]);
  assert.equal($("apps").querySelectorAll(".app-btn-custom").length, 1);
  for (const name of ["set_ui_mode", "get_system_stats", "get_weather"]) assert.ok(shell.names().includes(name), name);

  $("settings-btn").click();
  await settle();
  assert.equal($("settings-modal").classList.contains("hidden"), false, "the settings panel opens");
  assert.deepEqual(shell.argsOf("set_ui_mode").at(-1), { mode: "settings" });
});

test("a start-up step that throws does not stop the steps after it", async () => {
  const page = await startPage({
    setup(window) {
      // The first step, applying the theme, fails.
      window.document.documentElement.setAttribute = () => {
        throw new Error("broken root");
      };
    },
  });
  assert.ok(page.consoleErrors.some((e) => e.includes("broken root")), page.consoleErrors.join("\n"));
  for (const name of ["set_ui_mode", "get_system_stats", "get_weather"]) assert.ok(page.shell.names().includes(name), name);
  assert.equal(page.$("site-current-name").textContent, "Google");
});

test("storage that throws on every access reads as empty and start-up completes", async () => {
  const page = await startPage({
    setup(window) {
      Object.defineProperty(window, "localStorage", {
        get() {
          throw new window.DOMException("denied", "SecurityError");
        },
      });
    },
  });
  assert.deepEqual(page.errors, []);
  assert.equal(page.$("site-current-name").textContent, "Google");
  assert.ok(page.shell.names().includes("get_weather"));
});

describe("transparency", () => {
  // Stored text → opacity text written on the root.
  const cases = [
    [undefined, "1"],
    ["0", "1"],
    ["10", "0.9"],
    ["25", "0.75"],
    ["30", "0.7"],
    ["40", "0.6"],
    ["99", "0.6"],
    ["-5", "1"],
    ["abc", "1"],
    ["", "1"],
    ["15px", "0.85"],
    ["7", "0.93"],
  ];
  for (const [stored, opacity] of cases) {
    test(`stored ${JSON.stringify(stored)} gives --bar-opacity ${opacity}`, () => {
      const { document, window } = pageWindow({ store: stored === undefined ? {} : { "pb-transparency": stored } });
      const root = document.documentElement;
      createAppearance({ store: createStore(() => window.localStorage), root }).apply();
      assert.equal(root.style.getPropertyValue("--bar-opacity"), opacity);
      assert.equal(String(opacityFor(stored)), opacity);
    });
  }

  test("choosing an option applies and stores it", async () => {
    const { $, document, store, window } = await startPage();
    const select = $("transparency-select");
    select.value = "30";
    select.dispatchEvent(new window.Event("change"));
    assert.equal(store.getItem("pb-transparency"), "30");
    assert.equal(document.documentElement.style.getPropertyValue("--bar-opacity"), "0.7");
  });
});

describe("loading", () => {
  test("in the page, the entry script starts the bar by itself", async () => {
    const page = pageWindow();
    globalThis.window = page.window;
    try {
      // A query makes a fresh copy of the entry module, evaluated with a window present.
      await import("../../ui/renderer.js?in-the-page");
    } finally {
      delete globalThis.window;
    }
    await settle();
    assert.deepEqual(page.shell.argsOf("set_ui_mode"), [{ mode: "bar" }]);
    assert.equal(page.$("cpu-stats").textContent, "CPU 7% · RAM 43%");
  });

  test("built but not started, the page asks nothing and draws nothing", () => {
    const page = loadPage();
    assert.equal(typeof page.app.start, "function");
    assert.deepEqual(page.shell.calls, []);
    assert.equal(page.$("cpu-stats").textContent, "—");
    assert.equal(page.$("site-menu").children.length, 0);
  });

  test("plain Node imports the modules without a DOM, and the entry starts nothing there", async () => {
    assert.equal(typeof globalThis.document, "undefined");
    const entry = await import("../../ui/renderer.js");
    assert.equal(typeof entry.createPage, "function");
    assert.equal(siteUrl("bing", "x"), "https://www.bing.com/search?q=x");
    const unusable = createStore(() => {
      throw new Error("no storage here");
    });
    assert.equal(unusable.site, "google");
  });

  test("no name of the page's modules reaches a global scope", async () => {
    const page = await startPage();
    for (const name of ["SITES", "getSiteUrl", "createPage", "init", "theme", "lang", "$", "t", "applyLang", "i18nDict", "I18N"]) {
      assert.equal(page.window.eval(`typeof ${name}`), "undefined", name);
      assert.equal(typeof globalThis[name], "undefined", name);
    }
  });

  test("every element id the modules look up exists in index.html", () => {
    const sources = fs
      .readdirSync(UI, { recursive: true })
      .filter((f) => f.endsWith(".js"))
      .map((f) => fs.readFileSync(path.join(UI, f), "utf8"))
      .join("\n");
    const ids = new Set();
    for (const m of sources.matchAll(/\$\(doc, "([a-z][a-z0-9-]*)"\)/g)) ids.add(m[1]);
    for (const m of sources.matchAll(/\[\s*"(theme-[a-z]+)"/g)) ids.add(m[1]);
    for (const m of sources.matchAll(/"(legal-[a-z]+)":/g)) ids.add(m[1]);
    assert.ok(ids.size > 30, "the scan found the modules' ids");
    const doc = new JSDOM(fs.readFileSync(path.join(UI, "index.html"), "utf8")).window.document;
    const missing = [...ids].filter((id) => !doc.getElementById(id));
    assert.deepEqual(missing, []);
  });
});
