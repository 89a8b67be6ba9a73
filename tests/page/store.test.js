// The settings store (ui/store.js): defaults and corrupt values, one read per
// key, and writes that outlast a storage that refuses them.

import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { createStore } from "../../ui/store.js";

/** A Storage stand-in over a Map that counts reads and can refuse writes. */
function memoryStorage(initial = {}, { refuseWrites = false } = {}) {
  const map = new Map(Object.entries(initial));
  const storage = {
    reads: 0,
    getItem(key) {
      storage.reads += 1;
      return map.has(key) ? map.get(key) : null;
    },
    setItem(key, value) {
      if (refuseWrites) throw new Error("QuotaExceededError");
      map.set(key, String(value));
    },
    removeItem(key) {
      map.delete(key);
    },
    raw: (key) => (map.has(key) ? map.get(key) : null),
  };
  return storage;
}

describe("reading", () => {
  // [setting, stored text (undefined: absent), value read]
  const cases = [
    ["theme", undefined, "auto"],
    ["theme", "light", "light"],
    ["theme", "dark", "dark"],
    ["theme", "auto", "auto"],
    ["theme", "purple", "auto"],
    ["lang", undefined, "fr"],
    ["lang", "", "fr"],
    ["lang", "xx", "xx"],
    ["transparency", undefined, "0"],
    ["transparency", "abc", "abc"],
    ["site", undefined, "google"],
    ["site", "custom:9", "custom:9"],
    ["city", undefined, ""],
    ["city", " Lyon ", " Lyon "],
    ["autostart", undefined, true],
    ["autostart", "off", false],
    ["autostart", "OFF", true],
    ["weatherEnabled", "no", true],
    ["weatherEnabled", "off", false],
    ["history", "{not json", []],
    ["history", JSON.stringify([1, null, "ok", { a: 1 }, "b"]), ["ok", "b"]],
    ["customEngines", JSON.stringify({ id: 1 }), []],
    ["customEngines", JSON.stringify([null, 3, "x", [1], { id: "7" }]), [{ id: "7" }]],
    ["customApps", "null", []],
    // A record that cannot be read is dropped; the others of its key stay.
    ["customEngines", JSON.stringify([{ toString: 1 }, { id: 2, name: "B", url: "https://b/{q}" }]), [{ id: 2, name: "B", url: "https://b/{q}" }]],
    ["customEngines", JSON.stringify([{ id: 1, name: { toString: 1 } }, { id: 2, name: "B" }]), [{ id: 2, name: "B" }]],
    ["customEngines", JSON.stringify([{ id: [1], name: "A" }, { id: "3", url: null, extra: { deep: 1 } }]), [{ id: "3", url: null }]],
    ["customApps", JSON.stringify([{ id: 1, name: "X", app: { valueOf: 1 } }, { id: 2, name: "Y", app: "code", enabled: false }]),
      [{ id: 2, name: "Y", app: "code", enabled: false }]],
    ["customApps", JSON.stringify([{ id: 1, name: "X", app: "calc", enabled: true, toString: 1 }]), [{ id: 1, name: "X", app: "calc", enabled: true }]],
  ];
  const KEYS = {
    theme: "pb-theme", lang: "pb-lang", transparency: "pb-transparency", site: "pb-site", city: "pb-city",
    autostart: "pb-autostart", weatherEnabled: "pb-weather-enabled", history: "pb-history",
    customEngines: "pb-custom-engines", customApps: "pb-custom-apps",
  };
  for (const [name, stored, expected] of cases) {
    test(`${name} stored as ${JSON.stringify(stored)} reads ${JSON.stringify(expected)}`, () => {
      const store = createStore(() => memoryStorage(stored === undefined ? {} : { [KEYS[name]]: stored }));
      assert.deepEqual(store[name], expected);
    });
  }

  test("each key is read from the storage once, and a caller's edit of a list reaches nothing", () => {
    const storage = memoryStorage({ "pb-custom-apps": JSON.stringify([{ id: "1", name: "A" }]) });
    const store = createStore(() => storage);
    const list = store.customApps;
    list[0].name = "changed";
    list.push({ id: "2" });
    assert.deepEqual(store.customApps, [{ id: "1", name: "A" }]);
    assert.equal(storage.reads, 1);
  });

  test("a storage that throws reads as the defaults", () => {
    const store = createStore(() => {
      throw new Error("SecurityError");
    });
    assert.deepEqual([store.theme, store.site, store.autostart, store.history], ["auto", "google", true, []]);
  });
});

describe("writing", () => {
  test("values are written in the formats the page has always stored", () => {
    const storage = memoryStorage();
    const store = createStore(() => storage);
    store.autostart = false;
    store.weatherEnabled = true;
    store.transparency = "30";
    store.history = ["b", "a"];
    assert.deepEqual(
      ["pb-autostart", "pb-weather-enabled", "pb-transparency", "pb-history"].map(storage.raw),
      ["off", "on", "30", '["b","a"]']
    );
    assert.deepEqual([store.autostart, store.weatherEnabled, store.history], [false, true, ["b", "a"]]);
  });

  test("reset removes the key and gives the default back", () => {
    const storage = memoryStorage({ "pb-history": '["a"]' });
    const store = createStore(() => storage);
    store.reset("history");
    assert.equal(storage.raw("pb-history"), null);
    assert.deepEqual(store.history, []);
  });

  test("a refused write still holds for the rest of the page's life", () => {
    const store = createStore(() => memoryStorage({}, { refuseWrites: true }));
    store.theme = "light";
    store.customEngines = [{ id: "1", name: "E", url: "https://e.example/{q}" }];
    assert.equal(store.theme, "light");
    assert.equal(store.customEngines.length, 1);
  });
});

describe("the pages' storage", () => {
  // The host opens session storage as the barrier that lets the last writes
  // reach the disk before it quits: only its first opening waits, so no page
  // may open it before.
  test("no page script or page uses session storage", async () => {
    const { readdir, readFile } = await import("node:fs/promises");
    const { join } = await import("node:path");
    const root = new URL("../../ui/", import.meta.url).pathname;
    const files = (await readdir(root, { recursive: true })).filter((f) => /\.(js|html)$/.test(f));
    assert.ok(files.length > 5, "the pages were found");
    const users = [];
    for (const file of files) if ((await readFile(join(root, file), "utf8")).includes("sessionStorage")) users.push(file);
    assert.deepEqual(users, []);
  });
});
