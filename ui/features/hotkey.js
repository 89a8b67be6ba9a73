/*
 * The global shortcut's combination, a setting the host keeps: what the
 * settings row shows of it, and recording another by pressing it. The host
 * binds it (an X11 grab, the desktop's portal) and says how it went.
 */

import { ERROR_KEYS } from "../text.js";

/** The page event by which the host tells a change it made by itself (the desktop answered late, or never). */
export const HOTKEY_STATE_EVENT = "pellix:shortcut-state";

const MODIFIERS = [
  ["ctrlKey", "<Control>", "Ctrl"],
  ["altKey", "<Alt>", "Alt"],
  ["shiftKey", "<Shift>", "Shift"],
  ["metaKey", "<Super>", "Super"],
];
const MODIFIER_KEYS = new Set(["Control", "Alt", "AltGraph", "Shift", "Meta", "Super", "Hyper", "OS", "CapsLock", "NumLock"]);

/** Key names of the page (event.key, or event.code for keys that Shift changes) → GTK key names. */
const NAMED_KEYS = {
  " ": "space",
  Space: "space",
  Enter: "Return",
  Tab: "Tab",
  Backspace: "BackSpace",
  Delete: "Delete",
  Insert: "Insert",
  Home: "Home",
  End: "End",
  PageUp: "Page_Up",
  PageDown: "Page_Down",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  Minus: "minus",
  Equal: "equal",
  BracketLeft: "bracketleft",
  BracketRight: "bracketright",
  Semicolon: "semicolon",
  Quote: "apostrophe",
  Backquote: "grave",
  Backslash: "backslash",
  Comma: "comma",
  Period: "period",
  Slash: "slash",
};

/** GTK key names → what the row shows. */
const SHOWN_KEYS = {
  space: "Space",
  Return: "Enter",
  BackSpace: "Backspace",
  Page_Up: "PageUp",
  Page_Down: "PageDown",
  Up: "↑",
  Down: "↓",
  Left: "←",
  Right: "→",
  minus: "-",
  equal: "=",
  bracketleft: "[",
  bracketright: "]",
  semicolon: ";",
  apostrophe: "'",
  grave: "`",
  backslash: "\\",
  comma: ",",
  period: ".",
  slash: "/",
};

/** The GTK key name of a pressed key, or "" for one the shortcut cannot use. */
function keyName(event) {
  const key = String(event.key || "");
  if (/^[a-z0-9]$/i.test(key)) return key.toLowerCase();
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(key)) return key;
  if (Object.hasOwn(NAMED_KEYS, key)) return NAMED_KEYS[key];
  // With Shift a digit or sign gives another character: the key's place says which it is.
  const code = String(event.code || "");
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1].toLowerCase();
  if (Object.hasOwn(NAMED_KEYS, code)) return NAMED_KEYS[code];
  return "";
}

/**
 * The combination of a keydown in GTK's notation ("<Control><Alt>space");
 * "" while only modifiers are down, or for a key that has no name there.
 * Whether it may be the shortcut is the host's to say.
 */
export function acceleratorOf(event) {
  if (MODIFIER_KEYS.has(event.key)) return "";
  const name = keyName(event);
  if (!name) return "";
  return MODIFIERS.filter(([flag]) => event[flag]).map(([, gtk]) => gtk).join("") + name;
}

/** "<Control><Alt>space" as the user reads it: "Ctrl+Alt+Space". */
export function keysLabel(accelerator) {
  let rest = String(accelerator || "");
  const parts = [];
  for (;;) {
    const m = /^<(\w+)>/.exec(rest);
    if (!m) break;
    const mod = m[1].toLowerCase();
    parts.push(
      mod === "control" || mod === "ctrl" || mod === "primary"
        ? "Ctrl"
        : mod === "alt" || mod === "mod1"
          ? "Alt"
          : mod === "shift"
            ? "Shift"
            : mod === "super" || mod === "meta" || mod === "mod4"
              ? "Super"
              : m[1],
    );
    rest = rest.slice(m[0].length);
  }
  if (!rest) return "";
  parts.push(Object.hasOwn(SHOWN_KEYS, rest) ? SHOWN_KEYS[rest] : rest.length === 1 ? rest.toUpperCase() : rest);
  return parts.join("+");
}

const BIND_YOURSELF = { key: "hotkey.bindYourself" };

/** The host's refusals that say what is wrong with the combination itself; their texts are in ERROR_KEYS. */
const REASONS = new Set(["invalid", "modifier", "need_modifier", "need_key", "reserved", "unknown_key"]);

/** A refusal of the host as `{ code, message }` (ui/host.js); code "" for anything else. */
export function refusalOf(err) {
  if (err && typeof err === "object" && typeof err.code === "string")
    return { code: err.code, message: String(err.message || "") };
  return { code: "", message: String(err) };
}

/** The note under the combination for a state of the host: [{ key, vars }] and whether it is a failure. */
function noteOf(state) {
  const keys = keysLabel(state.accelerator);
  if (state.route === "desktop") return [[{ key: "hotkey.noPortal" }, BIND_YOURSELF], true];
  // The stored combination, refused before anything was asked of the desktop.
  if (state.status === "invalid" && REASONS.has(state.code))
    return [[{ key: ERROR_KEYS[state.code], vars: { keys } }, { key: "hotkey.pickAnother" }], true];
  if (state.status === "invalid") return [[{ key: "hotkey.notActivated" }, { key: "hotkey.pickAnother" }], true];
  if (state.route === "portal") {
    if (state.status === "bound") return [[{ key: "hotkey.desktopTook", vars: { keys: state.trigger || keys } }], false];
    if (state.status === "pending") return [[{ key: "hotkey.pending" }], false];
    if (state.status === "timeout") return [[{ key: "hotkey.timeout" }, BIND_YOURSELF], true];
    return [[{ key: "hotkey.refused" }, BIND_YOURSELF], true];
  }
  if (state.status === "bound") return [[], false];
  return [[{ key: "hotkey.takenPick", vars: { keys } }], true];
}

/** `view` is the settings row (views/hotkey.js). */
export function createHotkey({ host, view }) {
  /** The host's last word on the shortcut; null until it has said one. */
  let state = null;

  function show(next) {
    if (!next || typeof next !== "object") return;
    state = next;
    view.show(keysLabel(state.accelerator));
    const [lines, failure] = noteOf(state);
    view.showNote(lines, failure);
    view.setRecordable(state.route !== "desktop" && state.status !== "pending");
  }

  /** The message for a combination the host did not take, by its reason; the old one stays. */
  function refused(accelerator, code) {
    const keys = keysLabel(accelerator) || String(accelerator);
    const bound = state && state.status === "bound";
    const old = bound ? keysLabel(state.accelerator) : "";
    const stays = bound ? [{ key: "hotkey.stays", vars: { old } }] : [];
    if (REASONS.has(code)) return [{ key: ERROR_KEYS[code], vars: { keys } }, ...stays];
    // With a combination bound, the text says which one stays.
    if (code === "taken" && bound) return [{ key: "hotkey.taken", vars: { keys, old } }];
    if (code === "taken" || code === "not_stored") return [{ key: ERROR_KEYS[code], vars: { keys } }];
    if (code === "desktop" || code === "unavailable") return [{ key: ERROR_KEYS[code] }, BIND_YOURSELF];
    if (code === "timeout") return [{ key: ERROR_KEYS.timeout }, ...stays];
    if (state && state.route === "portal")
      return bound ? [{ key: "hotkey.failed", vars: { old } }] : [{ key: "hotkey.refused" }, BIND_YOURSELF];
    return bound ? [{ key: "hotkey.failed", vars: { old } }] : [{ key: "hotkey.notActivated" }];
  }

  async function set(accelerator) {
    try {
      show(await host.invoke("set_shortcut", { accelerator }));
    } catch (err) {
      const { code } = refusalOf(err);
      // Bound but not stored: the host's state has changed all the same.
      if (code === "not_stored") await host.invoke("get_shortcut").then(show, () => {});
      else if (state) show(state);
      view.showNote(refused(accelerator, code), true);
    }
  }

  const hotkey = {
    async start() {
      try {
        show(await host.invoke("get_shortcut"));
      } catch (_) {
        view.setRecordable(false);
      }
    },
    /** A state the host sent by itself. */
    changed(next) {
      if (!view.isRecording()) show(next);
    },
    isRecording: () => view.isRecording(),
    /** The record button: starts recording, or cancels it. */
    record() {
      if (view.isRecording()) return hotkey.cancel();
      view.startRecording();
    },
    cancel() {
      view.stopRecording();
      if (state) show(state);
    },
    /** One key pressed while recording: the host takes the combination or says why not. */
    key(event) {
      if (event.key === "Escape" && !event.ctrlKey && !event.altKey && !event.metaKey) return hotkey.cancel();
      const accelerator = acceleratorOf(event);
      if (accelerator === "") return undefined;
      view.stopRecording();
      return set(accelerator);
    },
  };
  return hotkey;
}
