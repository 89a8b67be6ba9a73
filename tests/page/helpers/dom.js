"use strict";
// Loads the real bar page into jsdom with a fake shell interface, then evaluates
// i18n.js and renderer.js inside the page's own global scope, as WebKit would.

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");
const { JSDOM, VirtualConsole } = require("jsdom");

const ROOT = path.resolve(__dirname, "..", "..", "..");
const UI = path.join(ROOT, "ui");

/** Source of a page script. */
function scriptSource(name) {
  const file = path.join(UI, name);
  return { file, code: fs.readFileSync(file, "utf8") };
}

const PAGE_HTML = fs.readFileSync(path.join(UI, "index.html"), "utf8");

/** Host answers of a healthy machine; each may be a value or a function of the arguments. */
function defaultAnswers() {
  return {
    get_config: { product: "pellix-toolbar", version: "1.0.0" },
    get_system_stats: { cpuUsage: 7, ramUsed: 43, ramTotal: 100, processes: 200 },
    get_weather: { temp: "12", condition: "Ensoleillé", city: "Paris", icon: "☀️" },
    app_icon: () => {
      // The Linux host never has an icon to give.
      throw "icône introuvable";
    },
    toggle_always_on_top: false,
  };
}

/**
 * A scriptable stand-in for the shell's interface. Every call is recorded.
 * `answers[cmd]` is a value, or a function (args) => value that may throw a
 * string to reject like the real bridge does.
 */
function fakeShell(answers = {}) {
  const shell = {
    answers: { ...defaultAnswers(), ...answers },
    calls: [],
    moves: [],
    position: { x: 0, y: 0 },
    scale: 1,
    failPosition: false,
    positionReads: 0,
    invoke(cmd, args) {
      // Arguments cross the bridge as JSON, which also makes them plain Node objects for deepEqual.
      shell.calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      const answer = shell.answers[cmd];
      try {
        return Promise.resolve(typeof answer === "function" ? answer(args) : answer === undefined ? null : answer);
      } catch (err) {
        return Promise.reject(err);
      }
    },
    outerPosition() {
      shell.positionReads += 1;
      return shell.failPosition ? Promise.reject("position") : Promise.resolve({ ...shell.position });
    },
    scaleFactor() {
      return shell.failPosition ? Promise.reject("scale") : Promise.resolve(shell.scale);
    },
    setPosition(x, y) {
      shell.moves.push({ x, y });
      return Promise.resolve();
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
  return shell;
}

/** A fetch stand-in that answers from a function of the URL; records every URL. */
function fakeFetch(respond) {
  const fetch = async (url) => {
    fetch.urls.push(String(url));
    const r = await respond(String(url));
    if (r instanceof Error) throw r;
    return r;
  };
  fetch.urls = [];
  return fetch;
}

/** A copy of a page value as plain Node data, so deepEqual does not trip over the page's realm. */
function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

/** A minimal Response-like object. */
function jsonResponse(body, status = 200) {
  return {
    ok: status >= 200 && status < 300,
    status,
    json: async () => (typeof body === "string" ? JSON.parse(body) : body),
  };
}

const openPages = [];

/** Closes every page loaded so far, which also stops their timers. */
function closePages() {
  while (openPages.length) openPages.pop().window.close();
}

/**
 * Loads the page. Options: `store` (initial local storage), `shell` (a fakeShell),
 * `fetch`, `setup(window)` run before the scripts, and `asModule` (default true):
 * with it the controller exports its functions instead of starting by itself.
 */
function loadPage(options = {}) {
  const errors = [];
  const consoleErrors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on("jsdomError", (e) => errors.push(e));
  virtualConsole.on("error", (...args) => consoleErrors.push(args.map(String).join(" ")));

  const dom = new JSDOM(PAGE_HTML, { url: "https://pellix.localhost/index.html", runScripts: "outside-only", virtualConsole });
  const window = dom.window;
  openPages.push(dom);
  const shell = options.shell || fakeShell();
  window.__PELLIX__ = shell;
  // No test may reach the network.
  window.fetch = options.fetch || fakeFetch(() => new TypeError("network disabled in tests"));
  for (const [key, value] of Object.entries(options.store || {})) window.localStorage.setItem(key, value);
  if (options.setup) options.setup(window);

  const context = dom.getInternalVMContext();
  const run = ({ file, code }) => new vm.Script(code, { filename: file }).runInContext(context);
  run(scriptSource("i18n.js"));
  if (options.asModule !== false) window.module = { exports: {} };
  run(scriptSource("renderer.js"));

  return {
    dom,
    window,
    document: window.document,
    R: options.asModule !== false ? window.module.exports : null,
    shell,
    errors,
    consoleErrors,
    get store() {
      return window.localStorage;
    },
    $: (id) => window.document.getElementById(id),
    /** Texts through the page's own i18n functions. */
    t: (key, lang = "fr") => window.t(key, lang),
  };
}

/** Loads the page and runs the start-up sequence to its end. */
async function startPage(options = {}) {
  const page = loadPage(options);
  await page.R.init();
  await settle();
  return page;
}

/** Lets every pending promise chain of the page run (fake bridge answers are immediate). */
async function settle(rounds = 3) {
  for (let i = 0; i < rounds; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

/** Dispatches a pointer-like event (jsdom has no PointerEvent; MouseEvent carries the same fields). */
function pointer(window, target, type, init = {}) {
  const ev = new window.MouseEvent(type, { bubbles: true, cancelable: true, button: 0, ...init });
  if ("pointerId" in init) Object.defineProperty(ev, "pointerId", { value: init.pointerId });
  target.dispatchEvent(ev);
  return ev;
}

/** Presses a key on an element (or the document). */
function key(window, target, keyName) {
  const ev = new window.KeyboardEvent("keydown", { key: keyName, bubbles: true, cancelable: true });
  target.dispatchEvent(ev);
  return ev;
}

/** Sets an input's value and fires `change`, as leaving the field after an edit does. */
function change(window, input, value) {
  if (typeof value === "boolean") input.checked = value;
  else if (value !== undefined) input.value = value;
  input.dispatchEvent(new window.Event("change", { bubbles: true }));
}

module.exports = {
  ROOT,
  UI,
  fakeShell,
  fakeFetch,
  jsonResponse,
  plain,
  loadPage,
  startPage,
  closePages,
  settle,
  pointer,
  key,
  change,
};
