// The keyboard shortcut row of the settings panel: the combination the host
// reports, recording another by pressing it, cancelling, and what the row
// says when the host or the desktop refuses.

import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { startPage, closePages, settle, fakeShell, hostFailure } from "./helpers/page.js";
import { acceleratorOf, keysLabel } from "../../ui/features/hotkey.js";

afterEach(() => closePages());

const X11 = { accelerator: "<Control><Alt>space", route: "x11", status: "bound", trigger: "", message: "" };

/** A key pressed on the focused element, as the web view delivers it. */
function press(page, init) {
  const target = page.document.activeElement || page.document.body;
  target.dispatchEvent(new page.window.KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  return settle();
}

async function openRow(options = {}) {
  const page = await startPage(options);
  page.$("settings-btn").click();
  await settle();
  const row = {
    keys: () => page.$("hotkey-keys").textContent,
    note: () => page.$("hotkey-note").textContent,
    failed: () => page.$("hotkey-note").classList.contains("ko"),
    button: page.$("hotkey-record"),
    record: async () => {
      page.$("hotkey-record").click();
      await settle();
    },
  };
  return { page, row };
}

describe("keyboard shortcut row", () => {
  test("shows the bound combination, records a new one and shows what the host bound", async () => {
    const shell = fakeShell({ set_shortcut: ({ accelerator }) => ({ ...X11, accelerator }) });
    const { page, row } = await openRow({ shell });
    assert.equal(page.$("section-hotkey").querySelector("h3").textContent, "Raccourci clavier");
    assert.equal(row.keys(), "Ctrl+Alt+Space");
    assert.equal(row.note(), "");
    assert.equal(row.button.textContent, page.t("hotkey.record"));

    await row.record();
    assert.equal(row.keys(), page.t("hotkey.recording"));
    assert.equal(row.button.textContent, page.t("hotkey.cancel"));
    // Modifiers alone wait for the key.
    await press(page, { key: "Control", code: "ControlLeft", ctrlKey: true });
    assert.deepEqual(shell.argsOf("set_shortcut"), []);
    // With Shift the key reads as its shifted character; its place names it.
    await press(page, { key: "!", code: "Digit1", ctrlKey: true, shiftKey: true });
    assert.deepEqual(shell.argsOf("set_shortcut"), [{ accelerator: "<Control><Shift>1" }]);
    assert.equal(row.keys(), "Ctrl+Shift+1");
    assert.equal(row.note(), "");
    assert.equal(row.button.textContent, page.t("hotkey.record"));

    // Recording is over: keys reach the page again.
    await press(page, { key: "Escape", code: "Escape" });
    assert.ok(page.$("settings-modal").classList.contains("hidden"), "Escape closes the panel again");
  });

  test("Escape cancels the recording and leaves the panel open", async () => {
    const { page, row } = await openRow();
    await row.record();
    await press(page, { key: "Escape", code: "Escape" });
    assert.equal(row.keys(), "Ctrl+Alt+Space");
    assert.equal(row.button.textContent, page.t("hotkey.record"));
    assert.ok(!page.$("settings-modal").classList.contains("hidden"), "the panel stays open");
    assert.deepEqual(page.shell.argsOf("set_shortcut"), []);
    // The button cancels too.
    await row.record();
    await row.record();
    assert.equal(row.keys(), "Ctrl+Alt+Space");
  });

  test("a combination the host cannot bind shows why, and the old one stays", async () => {
    for (const [route, code, expected] of [
      ["x11", "taken", (t) => t("hotkey.taken").replace("{keys}", "Ctrl+Alt+K").replace("{old}", "Ctrl+Alt+Space")],
      ["portal", "refused", (t) => t("hotkey.failed").replace("{old}", "Ctrl+Alt+Space")],
    ]) {
      const shell = fakeShell({
        get_shortcut: { ...X11, route },
        set_shortcut: () => {
          throw hostFailure(code, "raccourci déjà pris par un autre programme: <Control><Alt>k");
        },
      });
      const { page, row } = await openRow({ shell });
      await row.record();
      await press(page, { key: "k", code: "KeyK", ctrlKey: true, altKey: true });
      assert.deepEqual(shell.argsOf("set_shortcut"), [{ accelerator: "<Control><Alt>k" }], route);
      assert.equal(row.keys(), "Ctrl+Alt+Space", route);
      assert.equal(row.note(), expected(page.t), route);
      assert.ok(row.failed(), route);
    }
  });

  test("each refusal of the host is told by its reason, and the old combination stays", async () => {
    const keysOf = { keys: "Ctrl+V", old: "Ctrl+Alt+Space" };
    const fill = (t, key) => t(key).replace(/\{(\w+)\}/g, (_, name) => keysOf[name]);
    const cases = [
      ["invalid", (t) => fill(t, "hotkey.invalid") + " " + fill(t, "hotkey.stays")],
      ["modifier", (t) => fill(t, "hotkey.badModifier") + " " + fill(t, "hotkey.stays")],
      ["need_modifier", (t) => fill(t, "hotkey.needModifier") + " " + fill(t, "hotkey.stays")],
      ["need_key", (t) => fill(t, "hotkey.needKey") + " " + fill(t, "hotkey.stays")],
      ["reserved", (t) => fill(t, "hotkey.reserved") + " " + fill(t, "hotkey.stays")],
      ["unknown_key", (t) => fill(t, "hotkey.unknownKey") + " " + fill(t, "hotkey.stays")],
      ["taken", (t) => fill(t, "hotkey.taken")],
      ["desktop", (t) => t("hotkey.noPortal") + " " + t("hotkey.bindYourself")],
      ["not_stored", (t) => fill(t, "hotkey.notStored")],
      // A plain text (a request dropped on the way) says nothing of the reason.
      [null, (t) => fill(t, "hotkey.failed")],
    ];
    for (const [code, expected] of cases) {
      const shell = fakeShell({
        set_shortcut: () => {
          throw code ? hostFailure(code, "texte de l'hôte") : "requête abandonnée";
        },
      });
      const { page, row } = await openRow({ shell });
      await row.record();
      await press(page, { key: "v", code: "KeyV", ctrlKey: true });
      assert.deepEqual(shell.argsOf("set_shortcut"), [{ accelerator: "<Control>v" }], code);
      assert.equal(row.keys(), "Ctrl+Alt+Space", code);
      assert.equal(row.note(), expected(page.t), code);
      assert.ok(row.failed(), code);
      assert.equal(row.button.textContent, page.t("hotkey.record"), code);
    }
  });

  test("keys with no Ctrl, Alt or Super go to the host, which has the one word on them", async () => {
    const shell = fakeShell({
      set_shortcut: () => {
        throw hostFailure("need_modifier", "raccourci sans Ctrl, Alt ni Super: <Shift>k");
      },
    });
    const { page, row } = await openRow({ shell });
    for (const [event, accelerator] of [
      [{ key: "k", code: "KeyK" }, "k"],
      [{ key: "K", code: "KeyK", shiftKey: true }, "<Shift>k"],
    ]) {
      await row.record();
      await press(page, event);
      assert.deepEqual(shell.argsOf("set_shortcut").at(-1), { accelerator });
      assert.equal(row.note(), page.t("hotkey.needModifier") + " " + page.t("hotkey.stays").replace("{old}", "Ctrl+Alt+Space"));
    }
  });

  test("the recording ends when its panel closes or the window loses the keyboard", async () => {
    const ways = {
      "the close button": (page) => page.$("modal-close").click(),
      "the window's blur": (page) => page.window.dispatchEvent(new page.window.FocusEvent("blur")),
    };
    for (const [way, end] of Object.entries(ways)) {
      const { page, row } = await openRow();
      await row.record();
      end(page);
      await settle();
      assert.equal(row.keys(), "Ctrl+Alt+Space", way);
      assert.equal(row.button.textContent, page.t("hotkey.record"), way);
      if (!page.$("settings-modal").classList.contains("hidden")) page.$("modal-close").click();
      await settle();
      // The user goes on typing in the search field: the keys are the field's.
      const input = page.$("search-input");
      input.focus();
      const paste = new page.window.KeyboardEvent("keydown", { key: "v", code: "KeyV", ctrlKey: true, bubbles: true, cancelable: true });
      input.dispatchEvent(paste);
      await settle();
      assert.ok(!paste.defaultPrevented, `${way}: Ctrl+V left to the field`);
      assert.deepEqual(page.shell.argsOf("set_shortcut"), [], way);
    }
  });

  test("a stored combination the host refused at start is shown with its reason", async () => {
    const cases = [
      [{ ...X11, accelerator: "<Lock>a", status: "invalid", code: "modifier" }, "Lock+A", "hotkey.badModifier"],
      [{ ...X11, accelerator: "<Control>F35", status: "invalid", code: "unknown_key" }, "Ctrl+F35", "hotkey.unknownKey"],
      [{ ...X11, accelerator: "<Control>v", status: "invalid", code: "reserved" }, "Ctrl+V", "hotkey.reserved"],
    ];
    for (const [state, keys, reason] of cases) {
      const { page, row } = await openRow({ shell: fakeShell({ get_shortcut: state }) });
      assert.equal(row.keys(), keys);
      assert.equal(row.note(), page.t(reason).replace("{keys}", keys) + " " + page.t("hotkey.pickAnother"), state.code);
      assert.ok(row.failed());
      assert.ok(!row.button.disabled);
    }
  });

  test("the note says how the desktop handles the shortcut", async () => {
    const bindYourself = (t) => " " + t("hotkey.bindYourself");
    const cases = [
      [{ ...X11, status: "taken" }, (t) => t("hotkey.takenPick").replace("{keys}", "Ctrl+Alt+Space"), true, true],
      [{ ...X11, route: "portal", trigger: "Ctrl+Alt+Espace" },
        (t) => t("hotkey.desktopTook").replace("{keys}", "Ctrl+Alt+Espace"), false, true],
      [{ ...X11, route: "portal", status: "pending" }, (t) => t("hotkey.pending"), false, false],
      [{ ...X11, route: "portal", status: "refused" }, (t) => t("hotkey.refused") + bindYourself(t), true, true],
      [{ ...X11, route: "portal", status: "timeout" }, (t) => t("hotkey.timeout") + bindYourself(t), true, true],
      [{ ...X11, route: "desktop", status: "unbound" }, (t) => t("hotkey.noPortal") + bindYourself(t), true, false],
    ];
    for (const [state, note, failed, recordable] of cases) {
      const { page, row } = await openRow({ shell: fakeShell({ get_shortcut: state }) });
      const what = `${state.route} ${state.status}`;
      assert.equal(row.note(), note(page.t), what);
      assert.equal(row.failed(), failed, what);
      assert.equal(!row.button.disabled, recordable, what);
    }
  });

  test("a later word from the host redraws the row, in the language chosen", async () => {
    const { page, row } = await openRow({ shell: fakeShell({ get_shortcut: { ...X11, route: "portal", status: "pending" } }) });
    page.window.dispatchEvent(
      new page.window.CustomEvent("pellix:shortcut-state", { detail: { ...X11, route: "portal", status: "timeout" } }),
    );
    assert.equal(row.note(), page.t("hotkey.timeout") + " " + page.t("hotkey.bindYourself"));
    assert.ok(!row.button.disabled);
    page.document.querySelector('.lang-card[data-lang="de"]').click();
    await settle();
    assert.equal(row.note(), page.t("hotkey.timeout", "de") + " " + page.t("hotkey.bindYourself", "de"));
    assert.equal(page.$("section-hotkey").querySelector("h3").textContent, page.t("hotkey.label", "de"));
  });

  test("the global shortcut pressed while recording ends the recording and keeps the panel", async () => {
    const { page, row } = await openRow();
    await row.record();
    page.window.dispatchEvent(new page.window.CustomEvent("pellix:focus-search", { detail: { hadKeyboard: true } }));
    await settle();
    assert.equal(row.keys(), "Ctrl+Alt+Space");
    assert.ok(!page.$("settings-modal").classList.contains("hidden"));
    assert.notEqual(page.document.activeElement, page.$("search-input"));
  });
});

describe("combinations", () => {
  test("a keydown in GTK's notation", () => {
    const cases = [
      [{ key: " ", code: "Space", ctrlKey: true, altKey: true }, "<Control><Alt>space"],
      [{ key: "K", code: "KeyK", ctrlKey: true, shiftKey: true }, "<Control><Shift>k"],
      [{ key: "F5", code: "F5", metaKey: true }, "<Super>F5"],
      [{ key: "ArrowUp", code: "ArrowUp", altKey: true }, "<Alt>Up"],
      [{ key: "Enter", code: "Enter", ctrlKey: true, altKey: true, shiftKey: true, metaKey: true },
        "<Control><Alt><Shift><Super>Return"],
      [{ key: "+", code: "Equal", ctrlKey: true, shiftKey: true }, "<Control><Shift>equal"],
      // AZERTY: the letter typed, not the key's place, is what the desktop binds.
      [{ key: "a", code: "KeyQ", ctrlKey: true }, "<Control>a"],
      [{ key: "Shift", code: "ShiftLeft", ctrlKey: true, shiftKey: true }, ""],
      [{ key: "Dead", code: "IntlBackslash", ctrlKey: true }, ""],
      // Whether these may be the shortcut is the host's to say.
      [{ key: "K", code: "KeyK", shiftKey: true }, "<Shift>k"],
      [{ key: "F5", code: "F5" }, "F5"],
    ];
    for (const [event, expected] of cases) assert.equal(acceleratorOf(event), expected, JSON.stringify(event));
  });

  test("spelled for the user", () => {
    const cases = [
      ["<Control><Alt>space", "Ctrl+Alt+Space"],
      ["<Ctrl><Alt>space", "Ctrl+Alt+Space"],
      ["<Primary><Shift>k", "Ctrl+Shift+K"],
      ["<Super>Page_Up", "Super+PageUp"],
      ["<Alt>bracketleft", "Alt+["],
      ["<Control>F12", "Ctrl+F12"],
      ["", ""],
      ["<Control>", ""],
    ];
    for (const [accelerator, expected] of cases) assert.equal(keysLabel(accelerator), expected, accelerator);
  });
});
