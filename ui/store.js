/*
 * The one owner of the page's settings in local storage (the `pb-*` keys).
 * Each value is read and parsed once, then kept; a write updates both the
 * kept value and the storage. Storage that is missing, full or throwing, and
 * stored text that does not parse, all read as the default.
 */

const isRecord = (r) => r !== null && typeof r === "object" && !Array.isArray(r);

/**
 * A parser for a stored JSON array: each entry goes through `read`, which
 * answers undefined for one it cannot use; those are dropped and the rest
 * kept. Anything but an array reads as empty.
 */
function listOf(read) {
  return (raw) => {
    if (raw == null) return [];
    try {
      const value = JSON.parse(raw);
      if (!Array.isArray(value)) return [];
      return value.map(read).filter((entry) => entry !== undefined);
    } catch (_) {
      return [];
    }
  };
}

const has = (record, key) => Object.prototype.hasOwnProperty.call(record, key);

/**
 * A stored record as the page may use it: a fresh object holding only the
 * named fields, each a string, number, boolean or null. Objects and arrays
 * in a field cannot be shown or compared as text (their conversion may even
 * throw, as `{"toString": 1}` does), so such a record is not read at all,
 * nor one with none of the fields.
 */
function recordOf(...fields) {
  return (value) => {
    if (!isRecord(value)) return undefined;
    const record = {};
    for (const field of fields) {
      if (!has(value, field)) continue;
      const v = value[field];
      if (v !== null && typeof v === "object") return undefined;
      record[field] = v;
    }
    return Object.keys(record).length > 0 ? record : undefined;
  };
}

const textEntry = (term) => (typeof term === "string" ? term : undefined);

/** Only "off" switches a switch off; it is stored as "on" or "off". */
const onOff = { parse: (raw) => raw !== "off", format: (on) => (on ? "on" : "off") };
const list = (key, read) => ({ key, parse: listOf(read), format: (value) => JSON.stringify(value), isList: true });

/** Name on the page → stored key, how its text is read, and how a value is written. */
const FIELDS = Object.freeze({
  // "auto" follows the desktop; a theme the stylesheet does not know would
  // leave the page without colours.
  theme: { key: "pb-theme", parse: (raw) => (raw === "light" || raw === "dark" ? raw : "auto") },
  lang: { key: "pb-lang", parse: (raw) => raw || "fr" },
  transparency: { key: "pb-transparency", parse: (raw) => raw || "0" },
  site: { key: "pb-site", parse: (raw) => raw || "google" },
  city: { key: "pb-city", parse: (raw) => raw || "" },
  autostart: { key: "pb-autostart", ...onOff },
  weatherEnabled: { key: "pb-weather-enabled", ...onOff },
  /** Search terms, most recent first. */
  history: list("pb-history", textEntry),
  /** Records only, with readable fields, so that a stray entry cannot break drawing. */
  customEngines: list("pb-custom-engines", recordOf("id", "name", "url", "keyword")),
  customApps: list("pb-custom-apps", recordOf("id", "name", "app", "enabled")),
});

/** A copy of a kept list, so that a caller's edits reach nothing until written back. */
function copyOf(value) {
  return Array.isArray(value) ? value.map((v) => (isRecord(v) ? { ...v } : v)) : value;
}

/**
 * The settings, as properties named after FIELDS (`store.theme`,
 * `store.customApps = list`, …), over the storage that `storage()` returns.
 */
export function createStore(storage) {
  const kept = new Map();

  function read(key) {
    try {
      return storage().getItem(key);
    } catch (_) {
      return null;
    }
  }

  function write(key, value) {
    try {
      if (value == null) storage().removeItem(key);
      else storage().setItem(key, value);
    } catch (_) {
      /* nothing else to keep it in: the value lasts as long as the page */
    }
  }

  const store = {
    /** Whether a setting is in the storage at all (a missing one reads as its default). */
    has(name) {
      return read(FIELDS[name].key) != null;
    },
    /** Forgets a setting: the key leaves the storage and the value is its default again. */
    reset(name) {
      const field = FIELDS[name];
      kept.delete(name);
      write(field.key, null);
    },
  };

  for (const [name, field] of Object.entries(FIELDS)) {
    Object.defineProperty(store, name, {
      enumerable: true,
      get() {
        if (!kept.has(name)) kept.set(name, field.parse(read(field.key)));
        return copyOf(kept.get(name));
      },
      set(value) {
        const stored = field.format ? field.format(value) : String(value);
        kept.set(name, field.isList ? copyOf(value) : field.parse(stored));
        write(field.key, stored);
      },
    });
  }
  return Object.freeze(store);
}
