// The page from the keyboard alone: where Tab stops, what the arrows move,
// panels that take the keyboard and give it back, and the names and states
// a screen reader reads.

import { test, describe, afterEach, mock } from "node:test";
import assert from "node:assert/strict";
import { startPage, viewPage, closePages, settle, fakeShell, key, change } from "./helpers/page.js";
import { t } from "../../ui/i18n.js";
import { createToastView } from "../../ui/views/toast.js";

afterEach(closePages);

/**
 * The Tab sequence of `root` as a browser builds it, written here apart from
 * the page's own code: focusable elements in document order, minus those
 * taken out with tabindex=-1, disabled ones and those out of sight.
 */
function tabSequence(root) {
  const focusable = "a[href], button, input, select, textarea, [tabindex]";
  return [...root.querySelectorAll(focusable)].filter(
    (node) =>
      node.getAttribute("tabindex") !== "-1" &&
      !node.disabled &&
      !node.closest(".hidden, .hidden-by-modal, [hidden]")
  );
}

/** A short readable name of an element for tables: its id, else its program or language. */
function tag(node) {
  if (!node) return "(none)";
  if (node.id) return node.id;
  if (node.dataset.app) return "app:" + node.dataset.app;
  if (node.dataset.lang) return "lang:" + node.dataset.lang;
  if (node.dataset.site) return "site:" + node.dataset.site;
  return node.localName + "." + node.className;
}

/** A key press that also says where the keyboard is. */
function press(page, keyName, options = {}) {
  const target = page.document.activeElement;
  const ev = new page.window.KeyboardEvent("keydown", { key: keyName, bubbles: true, cancelable: true, ...options });
  target.dispatchEvent(ev);
  return ev;
}

/** Activates a button from the keyboard: the key that a browser turns into a click, then the click. */
function keyboardClick(page, node) {
  node.focus();
  press(page, "Enter");
  node.click();
}

/** Activates a button with the pointer. */
function pointerClick(page, node) {
  node.dispatchEvent(new page.window.MouseEvent("mousedown", { bubbles: true }));
  node.click();
}

const BAR_ORDER = [
  "div.drag-handle", "search-input", "voice-btn", "site-current", "search-btn", "app:explorer.exe",
  "weather", "always-top-btn", "settings-btn", "minimize-btn",
];

describe("Tab order of the bar", () => {
  const cases = [
    ["every control, the program buttons as one stop", {}, BAR_ORDER],
    ["the weather switched off leaves no stop behind", { "pb-weather-enabled": "off" }, BAR_ORDER.filter((id) => id !== "weather")],
    [
      "a custom shortcut adds a button but no stop",
      { "pb-custom-apps": JSON.stringify([{ id: "1", name: "Navigateur", app: "firefox", enabled: true }]) },
      BAR_ORDER,
    ],
  ];
  for (const [name, store, expected] of cases) {
    test(name, async () => {
      const page = await startPage({ store });
      assert.deepEqual(tabSequence(page.document.querySelector(".bar")).map(tag), expected);
    });
  }

  test("Tab goes round the bar: from the last control to the first, Shift+Tab back", async () => {
    const page = await startPage();
    page.$("minimize-btn").focus();
    assert.equal(press(page, "Tab").defaultPrevented, true);
    assert.equal(tag(page.document.activeElement), "div.drag-handle");
    assert.equal(press(page, "Tab", { shiftKey: true }).defaultPrevented, true);
    assert.equal(tag(page.document.activeElement), "minimize-btn");
    // In the middle of the bar the browser moves on by itself.
    page.$("voice-btn").focus();
    assert.equal(press(page, "Tab").defaultPrevented, false);
  });
});

describe("moving the bar from the keyboard", () => {
  // [key, Shift held, where the window goes from (100, 50)]
  const cases = [
    ["ArrowRight", false, { x: 110, y: 50 }],
    ["ArrowLeft", false, { x: 90, y: 50 }],
    ["ArrowUp", true, { x: 100, y: 0 }],
    ["ArrowDown", true, { x: 100, y: 100 }],
  ];
  for (const [keyName, shiftKey, to] of cases) {
    test(`${shiftKey ? "Shift+" : ""}${keyName} on the handle moves the bar to ${to.x}, ${to.y} and stores it`, async () => {
      const shell = fakeShell();
      shell.position = { x: 100, y: 50 };
      shell.window["window.set_position"] = ({ x, y }) => {
        shell.moves.push({ x, y });
        shell.position = { x, y };
        return Promise.resolve(null);
      };
      const page = await startPage({ shell });
      page.document.querySelector(".drag-handle").focus();
      assert.equal(press(page, keyName, { shiftKey }).defaultPrevented, true);
      await settle(6);
      assert.deepEqual(shell.moves, [to]);
      assert.deepEqual(shell.stored, [to]);
    });
  }

  test("presses in a row move the bar step after step", async () => {
    const shell = fakeShell();
    shell.window["window.set_position"] = ({ x, y }) => {
      shell.moves.push({ x, y });
      shell.position = { x, y };
      return Promise.resolve(null);
    };
    const page = await startPage({ shell });
    page.document.querySelector(".drag-handle").focus();
    for (let i = 0; i < 3; i += 1) press(page, "ArrowRight");
    await settle(12);
    assert.deepEqual(shell.moves, [{ x: 10, y: 0 }, { x: 20, y: 0 }, { x: 30, y: 0 }]);
  });
});

describe("arrow keys in the program buttons", () => {
  const custom = JSON.stringify([{ id: "1", name: "Navigateur", app: "firefox", enabled: true }]);
  // [direction, start, key, where the keyboard ends]
  const cases = [
    ["ltr", "explorer.exe", "ArrowRight", "app:cmd.exe"],
    ["ltr", "cmd.exe", "ArrowLeft", "app:explorer.exe"],
    ["ltr", "explorer.exe", "ArrowLeft", "app:explorer.exe"],
    ["ltr", "explorer.exe", "End", "app:firefox"],
    ["ltr", "firefox", "ArrowRight", "app:firefox"],
    ["ltr", "taskmgr.exe", "Home", "app:explorer.exe"],
    ["rtl", "explorer.exe", "ArrowLeft", "app:cmd.exe"],
    ["rtl", "cmd.exe", "ArrowRight", "app:explorer.exe"],
  ];
  for (const [dir, from, keyName, to] of cases) {
    test(`${dir}: ${keyName} from ${from} goes to ${to}`, async () => {
      const page = await startPage({ store: { "pb-custom-apps": custom } });
      if (dir === "rtl") page.document.documentElement.setAttribute("dir", "rtl");
      page.$("apps").querySelector(`[data-app="${from}"]`).focus();
      assert.equal(press(page, keyName).defaultPrevented, true);
      assert.equal(tag(page.document.activeElement), to);
      // The button the arrows reached is the one Tab comes back to.
      const stops = tabSequence(page.$("apps")).map(tag);
      assert.deepEqual(stops, [to]);
    });
  }

  test("Enter on a button the arrows reached starts its program", async () => {
    const page = await startPage();
    page.$("apps").querySelector('[data-app="explorer.exe"]').focus();
    press(page, "ArrowRight");
    page.document.activeElement.click(); // what the browser does with Enter on a button
    await settle();
    assert.deepEqual(page.shell.argsOf("open_app"), [{ appName: "cmd.exe" }]);
  });
});

describe("panels and the keyboard", () => {
  test("the site picker opened from the keyboard puts it on the selected site; arrows walk the sites", async () => {
    const page = await startPage({ store: { "pb-site": "bing" } });
    keyboardClick(page, page.$("site-current"));
    await settle();
    assert.equal(tag(page.document.activeElement), "site:bing");
    assert.equal(page.document.activeElement.getAttribute("aria-current"), "true");
    press(page, "ArrowDown");
    const next = page.document.activeElement;
    assert.equal(next, page.$("site-menu").querySelector('[data-site="bing"]').nextElementSibling);
    press(page, "ArrowUp");
    assert.equal(tag(page.document.activeElement), "site:bing");
    // One stop for the whole list, on the site the arrows reached.
    assert.deepEqual(tabSequence(page.$("site-menu")).map(tag), ["site:bing"]);
  });

  test("a panel opened with the pointer takes the keyboard on the panel itself, not on a control", async () => {
    const page = await startPage();
    for (const [button, modal] of [["site-current", "site-picker-modal"], ["settings-btn", "settings-modal"]]) {
      pointerClick(page, page.$(button));
      await settle();
      assert.equal(page.document.activeElement, page.$(modal).querySelector(".modal-card"), modal);
      key(page.window, page.document, "Escape");
      await settle();
    }
  });

  // [opener, panel, how it closes]
  const closing = [
    ["site-current", "site-picker-modal", "Escape"],
    ["site-current", "site-picker-modal", "close button"],
    ["site-current", "site-picker-modal", "a site chosen"],
    ["settings-btn", "settings-modal", "Escape"],
    ["settings-btn", "settings-modal", "close button"],
  ];
  for (const [opener, modal, how] of closing) {
    test(`${modal} closed by ${how} gives the keyboard back to ${opener}`, async () => {
      const page = await startPage();
      keyboardClick(page, page.$(opener));
      await settle();
      assert.ok(page.$(modal).contains(page.document.activeElement), "the panel has the keyboard");
      if (how === "Escape") press(page, "Escape");
      else if (how === "close button") keyboardClick(page, page.$(modal).querySelector(".modal-header .icon-btn"));
      else keyboardClick(page, page.$("site-menu").querySelector('[data-site="bing"]'));
      await settle();
      assert.equal(page.$(modal).classList.contains("hidden"), true);
      assert.equal(page.document.activeElement, page.$(opener));
    });
  }

  test("Tab stays inside the open settings panel: the last control wraps to the first and back", async () => {
    const page = await startPage();
    keyboardClick(page, page.$("settings-btn"));
    await settle();
    const card = page.$("settings-modal").querySelector(".modal-card");
    const stops = tabSequence(card);
    assert.equal(tag(stops[0]), "modal-close");
    stops[stops.length - 1].focus();
    assert.equal(press(page, "Tab").defaultPrevented, true);
    assert.equal(page.document.activeElement, stops[0]);
    assert.equal(press(page, "Tab", { shiftKey: true }).defaultPrevented, true);
    assert.equal(page.document.activeElement, stops[stops.length - 1]);
    // From the panel itself, Shift+Tab goes to its last control rather than out of it.
    card.focus();
    press(page, "Tab", { shiftKey: true });
    assert.equal(page.document.activeElement, stops[stops.length - 1]);
  });

  test("the language cards: one stop on the chosen language, arrows across and down the three columns", async () => {
    const page = await startPage({ store: { "pb-lang": "en" } });
    keyboardClick(page, page.$("settings-btn"));
    await settle();
    const grid = page.$("settings-lang-grid");
    assert.deepEqual(tabSequence(grid).map(tag), ["lang:en"]);
    grid.querySelector('[data-lang="en"]').focus();
    // Cards in markup order: fr en es / de pt zh / hi ar ru / ...
    for (const [keyName, to] of [["ArrowRight", "lang:es"], ["ArrowDown", "lang:zh"], ["ArrowLeft", "lang:pt"], ["ArrowUp", "lang:en"], ["End", "lang:vi"], ["Home", "lang:fr"]]) {
      press(page, keyName);
      assert.equal(tag(page.document.activeElement), to, keyName);
    }
    press(page, "ArrowRight");
    page.document.activeElement.click(); // Enter on the card
    await settle();
    assert.equal(page.store.getItem("pb-lang"), "en");
    press(page, "ArrowRight");
    page.document.activeElement.click();
    assert.equal(page.store.getItem("pb-lang"), "es");
    assert.equal(grid.querySelector('[data-lang="es"]').getAttribute("aria-pressed"), "true");
    assert.equal(grid.querySelector('[data-lang="en"]').getAttribute("aria-pressed"), "false");
    assert.equal(grid.querySelector('[data-lang="ru"]').lang, "ru");
  });

  test("Up and Down move between the rows of the custom shortcuts, to the same control", async () => {
    const apps = [1, 2, 3].map((n) => ({ id: String(n), name: "App " + n, app: "app" + n, enabled: n !== 2 }));
    const page = await startPage({ store: { "pb-custom-apps": JSON.stringify(apps) } });
    keyboardClick(page, page.$("settings-btn"));
    await settle();
    const rows = [...page.$("shortcut-list").querySelectorAll(".shortcut-item:not(.base)")];
    rows[0].querySelector(".engine-del").focus();
    press(page, "ArrowDown");
    assert.equal(page.document.activeElement, rows[1].querySelector(".engine-del"));
    rows[2].querySelector("input[type=checkbox]").focus();
    press(page, "ArrowUp");
    assert.equal(page.document.activeElement, rows[1].querySelector("input[type=checkbox]"));
    // The fixed programs above have no control: Up from the first row stays.
    rows[0].querySelector(".shortcut-input").focus();
    assert.equal(press(page, "ArrowUp").defaultPrevented, false);
  });
});

/** The accessible name as a screen reader would compute it for these simple cases. */
function nameOf(node) {
  const doc = node.ownerDocument;
  if (node.getAttribute("aria-label")) return node.getAttribute("aria-label");
  const by = node.getAttribute("aria-labelledby");
  if (by) return by.split(/\s+/).map((id) => doc.getElementById(id)?.textContent.trim() || "").join(" ").trim();
  if (node.id && doc.querySelector(`label[for="${node.id}"]`)) return doc.querySelector(`label[for="${node.id}"]`).textContent.trim();
  if (node.localName === "button" && node.textContent.trim()) return node.textContent.trim();
  return node.getAttribute("title") || node.getAttribute("placeholder") || "";
}

describe("names and states", () => {
  for (const lang of ["fr", "en", "ar", "ja"]) {
    test(`${lang}: every control of the bar and the panels has a name in the page's language`, async () => {
      const custom = JSON.stringify([{ id: "1", name: "Navigateur", app: "firefox", enabled: true }]);
      const engines = JSON.stringify([{ id: "2", name: "Wiki", url: "https://wiki.example/?q={q}" }]);
      const page = await startPage({ store: { "pb-lang": lang, "pb-custom-apps": custom, "pb-custom-engines": engines } });
      // Live regions (toast, status line) are read by their content, and need no name.
      const controls = page.document.querySelectorAll("button, input, select, [tabindex], [role]:not([role=status])");
      const unnamed = [...controls].filter((node) => !nameOf(node)).map(tag);
      assert.deepEqual(unnamed, []);
      // Icon buttons and other names the markup cannot give, from this language's dictionary.
      const expected = [
        [page.$("voice-btn"), t("voice.btn", lang)],
        [page.document.querySelector(".drag-handle"), t("aria.move", lang)],
        [page.$("always-top-btn"), t("top.on", lang)],
        [page.$("apps"), t("aria.apps", lang)],
        [page.$("weather-enable"), t("weather.show", lang)],
        [page.$("autostart-enable"), t("startup.enable", lang)],
        [page.$("settings-modal").querySelector("[role=dialog]"), t("settings.title", lang)],
        [page.$("site-picker-modal").querySelector("[role=dialog]"), t("picker.title", lang)],
        [page.$("shortcut-list").querySelector("input[type=checkbox]"), t("aria.showInBar", lang).replace("{name}", "Navigateur")],
        [page.$("engine-list").querySelector(".engine-del"), t("aria.delete", lang).replace("{name}", "Wiki")],
      ];
      for (const [node, name] of expected) assert.equal(nameOf(node), name, tag(node));
    });
  }

  test("always on top: the same name in both states, the state in aria-pressed", async () => {
    let onTop = true;
    const page = await startPage({ shell: fakeShell({ toggle_always_on_top: () => (onTop = !onTop) }) });
    const button = page.$("always-top-btn");
    const seen = [];
    for (let i = 0; i < 2; i += 1) {
      button.click();
      await settle();
      seen.push([button.getAttribute("aria-label"), button.getAttribute("aria-pressed")]);
    }
    assert.deepEqual(seen, [["Toujours au premier plan", "false"], ["Toujours au premier plan", "true"]]);
  });

  test("switches: role switch, and aria-checked follows the stored value, the user and the desktop", async () => {
    const page = await startPage({
      store: { "pb-weather-enabled": "off", "pb-autostart": "on" },
      shell: fakeShell({ get_autostart: false }),
    });
    const weather = page.$("weather-enable");
    const autostart = page.$("autostart-enable");
    assert.equal(weather.getAttribute("role"), "switch");
    assert.equal(weather.getAttribute("aria-checked"), "false");
    // The desktop said start at login is off, whatever the store held.
    assert.equal(autostart.getAttribute("aria-checked"), "false");
    change(page.window, weather, true);
    assert.equal(weather.getAttribute("aria-checked"), "true");
    const custom = page.$("shortcut-list");
    assert.equal(custom.querySelector("input[type=checkbox]"), null);
  });

  test("a custom shortcut's switch reads its state and follows a change", async () => {
    const apps = JSON.stringify([{ id: "1", name: "Navigateur", app: "firefox", enabled: false }]);
    const page = await startPage({ store: { "pb-custom-apps": apps } });
    const box = page.$("shortcut-list").querySelector("input[type=checkbox]");
    assert.equal(box.getAttribute("role"), "switch");
    assert.equal(box.getAttribute("aria-checked"), "false");
    change(page.window, box, true);
    await settle();
    // The list is drawn again after the change: the new switch says it is on.
    assert.equal(page.$("shortcut-list").querySelector("input[type=checkbox]").getAttribute("aria-checked"), "true");
  });
});

describe("what the stats and the weather are read as", () => {
  // [language, host's statistics, label]
  const stats = [
    ["fr", { cpuUsage: 12.4, ramUsed: 48, ramTotal: 100 }, "Processeur 12 %, mémoire 48 %"],
    ["en", { cpuUsage: 3, ramUsed: 1, ramTotal: 4 }, "Processor 3%, memory 25%"],
    ["fr", { cpuUsage: 7, ramUsed: 0, ramTotal: 0 }, "Processeur et mémoire : aucune mesure"],
  ];
  for (const [lang, answer, label] of stats) {
    test(`${lang} ${JSON.stringify(answer)}: "${label}"`, async () => {
      const page = await startPage({ store: { "pb-lang": lang }, shell: fakeShell({ get_system_stats: answer }) });
      assert.equal(page.document.querySelector(".stat").getAttribute("aria-label"), label);
    });
  }

  // [language, host's report (or a failure, answered by the fallback), label]
  const weather = [
    ["fr", { temp: "7", condition: "Light rain", city: "Lyon", icon: "🌦️" }, "Lyon, 7 °C, averses"],
    ["fr", { temp: "-2", condition: "Clear", city: "", icon: "☀️" }, "Paris, -2 °C, ciel dégagé"],
    ["en", { temp: "20", condition: "Fog", city: "Lyon", icon: "🌫️" }, "Lyon, 20 °C, fog"],
    ["fr", { temp: "--", condition: "Clear", city: "--", icon: "☀️" }, "Météo indisponible"],
  ];
  for (const [lang, answer, label] of weather) {
    test(`${lang} ${answer.icon} ${answer.temp}: "${label}"`, async () => {
      const page = await startPage({ store: { "pb-lang": lang }, shell: fakeShell({ get_weather: answer }) });
      assert.equal(page.$("weather").getAttribute("aria-label"), label);
      assert.equal(page.$("weather").getAttribute("role"), "img");
    });
  }

  test("the fallback service's rain reads as rain, and the label follows a change of language", async () => {
    const fetch = async (url) => ({
      ok: true,
      status: 200,
      json: async () =>
        String(url).includes("geocoding")
          ? { results: [{ name: "Lyon", latitude: 45.75, longitude: 4.85 }] }
          : { current: { temperature_2m: 6.6, weather_code: 61 } },
    });
    const page = await startPage({
      store: { "pb-city": "Lyon" },
      fetch,
      shell: fakeShell({ get_weather: () => { throw { code: "network", message: "réseau" }; } }),
    });
    await settle(6);
    assert.equal(page.$("weather").getAttribute("aria-label"), "Lyon, 7 °C, pluie");
    page.document.querySelector('#settings-lang-grid [data-lang="de"]').click();
    assert.equal(page.$("weather").getAttribute("aria-label"), "Lyon, 7 °C, Regen");
    assert.equal(page.document.querySelector(".stat").getAttribute("aria-label"), "Prozessor 7 %, Arbeitsspeicher 43 %");
  });
});

describe("toasts for screen readers", () => {
  test("a toast replacing a shown one is taken out for a moment, to appear again with its message", () => {
    mock.timers.enable({ apis: ["setTimeout"] });
    try {
      const { document, $ } = viewPage();
      const view = createToastView(document);
      const toast = $("toast");
      assert.equal(toast.getAttribute("role"), "status");
      assert.equal(toast.getAttribute("aria-live"), "polite");
      view.show("premier", true);
      assert.equal(toast.style.display, "", "a toast that appears is heard as it is");
      mock.timers.tick(1000);
      view.show("second", false);
      assert.equal(toast.style.display, "none");
      assert.equal(toast.textContent, "second");
      mock.timers.tick(32);
      assert.equal(toast.style.display, "");
      assert.equal(toast.className, "toast ko");
      mock.timers.tick(3468);
      assert.equal(toast.className, "toast hidden");
      view.show("troisième", true);
      assert.equal(toast.style.display, "", "after the toast hid, the next one appears anew");
    } finally {
      mock.timers.reset();
    }
  });
});
