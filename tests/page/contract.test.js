// The bridge's contract, read from both sides' sources: every name the page
// asks for is in the host's one table, every page event one side sends the
// other listens for, and a host command no page calls is there for a reason.

import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { ROOT } from "./helpers/page.js";

function filesUnder(dir, extensions) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(full, extensions));
    else if (extensions.some((ext) => entry.name.endsWith(ext))) out.push(full);
  }
  return out;
}

function namesIn(files, pattern) {
  const names = new Map();
  for (const file of files) {
    const text = fs.readFileSync(file, "utf8");
    for (const match of text.matchAll(pattern)) {
      const name = match[1];
      if (!names.has(name)) names.set(name, []);
      names.get(name).push(path.relative(ROOT, file));
    }
  }
  return names;
}

const pageFiles = filesUnder(path.join(ROOT, "ui"), [".js", ".html"]);
// The injected script is the page's too: it sends the clicked links.
const injected = [path.join(ROOT, "src/shell/bridge_script.h")];
const hostFiles = filesUnder(path.join(ROOT, "src"), [".cpp", ".h"]);

// The first argument of each invoke(...) call; the name each Dispatcher::add registers.
const CALL = /\binvoke\(\s*["']([A-Za-z_.]+)["']/g;
const REGISTRATION = /(?:\.add\(\{\s*|\.name\s*=\s*)"([A-Za-z_.]+)"/g;

/** Every name the page sends. */
function pageCalls() {
  return namesIn([...pageFiles, ...injected], CALL);
}

/** Every name the host's dispatcher registers. */
function hostCommands() {
  return namesIn(hostFiles, REGISTRATION);
}

const pageEvents = () => namesIn(pageFiles, /["'](pellix:[a-z-]+)["']/g);
const hostEvents = () => namesIn(hostFiles, /"(pellix:[a-z-]+)"/g);

// Commands no page calls, each with why it stays.
const NOT_CALLED_BY_THE_PAGE = {
  get_bar_position: "the stored place as it is read back; tests and scripts read it, the page never needs to",
  set_bar_position: "stores a place given in logical pixels: scripts put the bar somewhere; the page stores where a drag ended with store_bar_position",
  close_window: "closes the caller's window: the test harness's way to end a run as a page would",
};

test("the page asks the host only for names of its table", () => {
  const registered = hostCommands();
  const calls = pageCalls();
  assert.ok(calls.size >= 10 && registered.size >= 10, "both sides were read");
  const missing = [...calls].filter(([name]) => !registered.has(name)).map(([name, where]) => `${name} (${where})`);
  assert.deepEqual(missing, [], "names the page sends that the host does not register");
});

test("host.js is the only page module that touches the shell's interface", () => {
  // Anything else reaching the bridge directly skips its one error shape.
  const touching = [...namesIn(pageFiles, /(__PELLIX__)/g).values()].flat();
  assert.deepEqual([...new Set(touching)], ["ui/host.js"]);
});

test("every host command is called by a page, or kept for a stated reason", () => {
  const calls = pageCalls();
  const unused = [...hostCommands().keys()].filter((name) => !calls.has(name));
  assert.deepEqual(unused.sort(), Object.keys(NOT_CALLED_BY_THE_PAGE).sort());
});

test("page events: what the host sends, the page listens for, and the reverse", () => {
  const host = [...hostEvents().keys()].sort();
  const page = [...pageEvents().keys()].sort();
  assert.ok(host.length > 0, "the host's events were read");
  assert.deepEqual(page, host);
});

test("the readers see a name that differs", () => {
  // A fixture of one line per side, so that the patterns above are known to catch both spellings.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-contract-"));
  try {
    fs.writeFileSync(path.join(dir, "a.js"), 'host.invoke("window.position"); shell.invoke(\'no_such\', {});');
    fs.writeFileSync(path.join(dir, "b.cpp"), 'd.add({"window.position", {}, f, {}});\nd.add({.name = "later", .args = {}});');
    const calls = namesIn([path.join(dir, "a.js")], CALL);
    const registered = namesIn([path.join(dir, "b.cpp")], REGISTRATION);
    assert.deepEqual([...calls.keys()], ["window.position", "no_such"]);
    assert.deepEqual([...registered.keys()], ["window.position", "later"]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The host's codes, as the one table of src/core/error_codes.cpp lists them.
const HOST_CODE = /\{ErrorCode::\w+,\s*"([a-z_]+)"/g;

test("every error code of the host has the page's text, in every language, and the page knows no other", async () => {
  const { ERROR_KEYS } = await import("../../ui/text.js");
  const I18N = {};
  for (const file of fs.readdirSync(path.join(ROOT, "ui/i18n")))
    I18N[file.replace(/\.js$/, "")] = (await import(path.join(ROOT, "ui/i18n", file))).default;
  const hostCodes = [...namesIn([path.join(ROOT, "src/core/error_codes.cpp")], HOST_CODE).keys()];
  assert.ok(hostCodes.length >= 20 && hostCodes.includes("io"), "the host's table was read");
  assert.deepEqual(Object.keys(ERROR_KEYS).sort(), [...hostCodes].sort(), "codes of the page's table and the host's");
  const languages = Object.keys(I18N);
  assert.equal(languages.length, 17);
  const missing = [];
  for (const code of hostCodes)
    for (const lang of languages) if (typeof I18N[lang][ERROR_KEYS[code]] !== "string") missing.push(`${code} (${lang})`);
  assert.deepEqual(missing, [], "codes without a text");
});

test("the reader of the host's codes sees each entry of the table", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-contract-"));
  try {
    const file = path.join(dir, "codes.cpp");
    fs.writeFileSync(file, '{ErrorCode::Io, "io", "x"},\n    {ErrorCode::SessionRefused,\n     "session_refused", "y"},');
    assert.deepEqual([...namesIn([file], HOST_CODE).keys()], ["io", "session_refused"]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
