// Builds the real bar page (ui/index.html) in jsdom with a fake shell
// interface, and wires it with ui/renderer.js the way the web view does,
// minus the automatic start: tests call start() themselves.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { JSDOM, VirtualConsole } from "jsdom";
import { createPage } from "../../../ui/renderer.js";
import { createLanguage } from "../../../ui/language.js";
import { createStore } from "../../../ui/store.js";
import { t } from "../../../ui/i18n.js";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
export const UI = path.join(ROOT, "ui");
export const PAGE_HTML = fs.readFileSync(path.join(UI, "index.html"), "utf8");

/** A refusal as the real bridge rejects with it: the host's code and text. */
export function hostFailure(code, message) {
  return Object.freeze({ code, message });
}

/** Host answers of a healthy machine; each may be a value or a function of the arguments. */
function defaultAnswers() {
  return {
    get_config: { product: "pellix-toolbar", version: "1.0.0" },
    get_system_stats: { cpuUsage: 7, ramUsed: 43, ramTotal: 100, processes: 200 },
    get_weather: { temp: "12", condition: "Ensoleillé", city: "Paris", icon: "☀️" },
    app_icon: () => {
      // The Linux host never has an icon to give.
      throw hostFailure("icon_not_found", "icône introuvable");
    },
    toggle_always_on_top: false,
    get_autostart: true,
    get_shortcut: { accelerator: "<Control><Alt>space", route: "x11", status: "bound", trigger: "", message: "" },
    tray_available: true,
    // A French desktop in a dark theme, whose font the page has not heard of.
    desktop_look: {
      languages: ["fr_FR.UTF-8", "fr_FR", "fr", "C"],
      colorScheme: "dark",
      font: { family: "Cantarell", size: 11 },
      textScale: 1,
    },
  };
}

/**
 * A scriptable stand-in for the shell's interface. Every call is recorded.
 * `answers[cmd]` is a value, or a function (args) => value that may throw
 * (a hostFailure, like the real bridge) to reject.
 */
export function fakeShell(answers = {}) {
  const shell = {
    answers: { ...defaultAnswers(), ...answers },
    calls: [],
    moves: [],
    position: { x: 0, y: 0 },
    scale: 1,
    failPosition: false,
    positionReads: 0,
    /** The bar's places stored at the end of drags, in logical pixels. */
    stored: [],
    invoke(cmd, args) {
      // The window.* group keeps its own records, apart from the commands.
      if (Object.hasOwn(shell.window, cmd)) return shell.window[cmd](args || {});
      // Arguments cross the bridge as JSON, which also makes them plain objects for deepEqual.
      shell.calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      const answer = shell.answers[cmd];
      try {
        return Promise.resolve(typeof answer === "function" ? answer(args) : answer === undefined ? null : answer);
      } catch (err) {
        return Promise.reject(err);
      }
    },
    /** `position` is in physical pixels: the host converts it with `scale`, as the real one does. */
    window: {
      "window.position": () => {
        shell.positionReads += 1;
        if (shell.failPosition) return Promise.reject({ code: "desktop", message: "position" });
        return Promise.resolve({ x: shell.position.x / shell.scale, y: shell.position.y / shell.scale });
      },
      "window.set_position": ({ x, y }) => {
        shell.moves.push({ x, y });
        return Promise.resolve(null);
      },
      "window.global_pointer": () => Promise.resolve(true),
    },
    /** Calls of one command, arguments only. */
    argsOf(cmd) {
      return shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
    /** Command names in call order. */
    names() {
      return shell.calls.map((c) => c.cmd);
    },
  };
  // The host stores the window's logical place plus the bar's offset in it.
  if (!Object.hasOwn(answers, "store_bar_position")) {
    shell.answers.store_bar_position = ({ offset }) => {
      if (shell.failPosition) throw { code: "window_system", message: "position" };
      const place = { x: shell.position.x / shell.scale, y: shell.position.y / shell.scale + offset };
      shell.stored.push(place);
      return place;
    };
  }
  return shell;
}

/** A fetch stand-in that answers from a function of the URL; records every URL. */
export function fakeFetch(respond) {
  const fetch = async (url) => {
    fetch.urls.push(String(url));
    const r = await respond(String(url));
    if (r instanceof Error) throw r;
    return r;
  };
  fetch.urls = [];
  return fetch;
}

/** A minimal Response-like object. */
export function jsonResponse(body, status = 200) {
  return {
    ok: status >= 200 && status < 300,
    status,
    json: async () => (typeof body === "string" ? JSON.parse(body) : body),
  };
}

const openPages = [];

/** Closes every page built so far, which also stops their timers. */
export function closePages() {
  while (openPages.length) openPages.pop().window.close();
}

/**
 * The page's markup in a fresh jsdom window with the fake shell, a fetch that
 * never reaches the network, and the given local storage. Options: `store`,
 * `shell`, `fetch`, `setup(window)` (run before anything reads the window).
 */
export function pageWindow(options = {}) {
  const errors = [];
  const consoleErrors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on("jsdomError", (e) => errors.push(e));
  virtualConsole.on("error", (...args) => consoleErrors.push(args.map(String).join(" ")));

  const dom = new JSDOM(PAGE_HTML, { url: "https://pellix.localhost/index.html", runScripts: "outside-only", virtualConsole });
  openPages.push(dom);
  const window = dom.window;
  const shell = options.shell || fakeShell();
  window.__PELLIX__ = shell;
  window.fetch = options.fetch || fakeFetch(() => new TypeError("network disabled in tests"));
  for (const [key, value] of Object.entries(options.store || {})) window.localStorage.setItem(key, value);
  if (options.setup) options.setup(window);

  return {
    dom,
    window,
    document: window.document,
    shell,
    errors,
    consoleErrors,
    get store() {
      return window.localStorage;
    },
    $: (id) => window.document.getElementById(id),
    t,
  };
}

/** The page built and wired, not started. Same options as pageWindow. */
export function loadPage(options = {}) {
  const page = pageWindow(options);
  page.app = createPage(page.window);
  return page;
}

/** Builds the page and runs the start-up sequence to its end. */
export async function startPage(options = {}) {
  const page = loadPage(options);
  await page.app.start();
  await settle();
  return page;
}

/**
 * The page's markup with the store and language a view is given, for testing
 * one view alone: `{ ...pageWindow(), language, settings }`.
 */
export function viewPage(options = {}) {
  const page = pageWindow(options);
  page.settings = createStore(() => page.window.localStorage);
  page.language = createLanguage(page.settings, page.document);
  return page;
}

/** Lets every pending promise chain run (fake bridge answers are immediate). */
export async function settle(rounds = 3) {
  for (let i = 0; i < rounds; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

/** Dispatches a pointer-like event (jsdom has no PointerEvent; MouseEvent carries the same fields). */
export function pointer(window, target, type, init = {}) {
  const ev = new window.MouseEvent(type, { bubbles: true, cancelable: true, button: 0, ...init });
  if ("pointerId" in init) Object.defineProperty(ev, "pointerId", { value: init.pointerId });
  target.dispatchEvent(ev);
  return ev;
}

/** Presses a key on an element (or the document). */
export function key(window, target, keyName) {
  const ev = new window.KeyboardEvent("keydown", { key: keyName, bubbles: true, cancelable: true });
  target.dispatchEvent(ev);
  return ev;
}

/** Sets an input's value and fires `change`, as leaving the field after an edit does. */
export function change(window, input, value) {
  if (typeof value === "boolean") input.checked = value;
  else if (value !== undefined) input.value = value;
  input.dispatchEvent(new window.Event("change", { bubbles: true }));
}

/** Focuses the search field the way a click does, which opens the history list. */
export function focusSearch(page) {
  page.$("search-input").dispatchEvent(new page.window.FocusEvent("focus"));
}

/** Makes the history list report a rendered height (jsdom lays nothing out). */
export function listHeight(page, h) {
  page.$("search-history").getBoundingClientRect = () => ({ height: h, width: 500, top: 0, left: 0, bottom: h, right: 500 });
}
