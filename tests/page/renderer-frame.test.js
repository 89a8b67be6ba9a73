// The page's frame: toast and status line timings, the two panels with the
// UI modes they ask for, Escape, and dragging the bar, also while the history
// list has made the window taller.

import { test, describe, afterEach, mock } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { UI, startPage, viewPage, closePages, settle, fakeShell, pointer, key, focusSearch, listHeight } from "./helpers/page.js";
import { createToastView } from "../../ui/views/toast.js";
import { createSettingsView } from "../../ui/views/settings.js";

afterEach(() => {
  closePages();
  mock.timers.reset();
});

/** Enables fake timeouts and intervals for the rest of the test. */
function fakeTimers() {
  mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
}

describe("toast", () => {
  test("a newer toast replaces the text and restarts the 3500 ms", async () => {
    fakeTimers();
    const { document, $ } = viewPage();
    const view = createToastView(document);
    const toast = $("toast");

    view.show("premier", true);
    assert.equal(toast.className, "toast ok");
    assert.equal(toast.textContent, "premier");

    mock.timers.tick(2000);
    view.show("second", false);
    assert.equal(toast.className, "toast ko");
    assert.equal(toast.textContent, "second");

    mock.timers.tick(3499);
    assert.equal(toast.className, "toast ko", "the first toast's timer no longer hides it");
    mock.timers.tick(1);
    assert.equal(toast.className, "toast hidden");
    assert.equal(toast.textContent, "second", "the text stays in the hidden toast");
  });

  test("markup in a message is shown as text", async () => {
    const { document, $ } = viewPage();
    createToastView(document).show('<img src=x onerror="alert(1)">', false);
    assert.equal($("toast").children.length, 0);
    assert.equal($("toast").textContent, '<img src=x onerror="alert(1)">');
  });
});

describe("status line", () => {
  test("empty, it takes no room above the panel's first section; a message brings it back", async () => {
    fakeTimers();
    const { document, language, $, window } = viewPage();
    const style = document.createElement("style");
    style.textContent = fs.readFileSync(path.join(UI, "styles.css"), "utf8");
    document.head.append(style);
    const view = createSettingsView(document, language);
    const line = $("status-msg");
    // Out of the panel's flow, a box adds neither its height nor the gap after it.
    const room = () => {
      const css = window.getComputedStyle(line);
      return [css.position === "absolute" ? "out of flow" : "in flow", parseFloat(css.minHeight), parseFloat(css.marginTop)];
    };
    assert.deepEqual(room(), ["out of flow", 0, 0], "as the panel opens");
    view.showStatus("Moteur ajouté.", true);
    assert.deepEqual(room(), ["in flow", 15, 8]);
    mock.timers.tick(6000);
    assert.deepEqual(room(), ["out of flow", 0, 0], "cleared again");
    assert.equal(line.getAttribute("role"), "status", "still a live region for screen readers");
  });

  test("a message clears itself after 6000 ms", async () => {
    fakeTimers();
    const { document, language, $ } = viewPage();
    const view = createSettingsView(document, language);
    const line = $("status-msg");
    view.showStatus("ok", true);
    assert.equal(line.className, "status-msg ok");
    mock.timers.tick(5999);
    assert.equal(line.textContent, "ok");
    mock.timers.tick(1);
    assert.equal(line.textContent, "");
    assert.equal(line.className, "status-msg");
  });

  test("a newer message is cleared when the earlier one's time runs out", async () => {
    fakeTimers();
    const { document, language, $ } = viewPage();
    const view = createSettingsView(document, language);
    const line = $("status-msg");
    view.showStatus("un", true);
    mock.timers.tick(2000);
    view.showStatus("deux", false);
    assert.equal(line.className, "status-msg ko");
    mock.timers.tick(3999);
    assert.equal(line.textContent, "deux");
    mock.timers.tick(1);
    assert.equal(line.textContent, "", "cleared 4 s after it was shown");
    assert.equal(line.className, "status-msg");
  });
});

/** Clicks a button and lets the page's answer run. */
async function clickAndSettle(page, id) {
  page.$(id).click();
  await settle();
}
const openPicker = (page) => clickAndSettle(page, "site-current");
const closePicker = (page) => clickAndSettle(page, "picker-close");
const openSettings = (page) => clickAndSettle(page, "settings-btn");
const closeSettings = (page) => clickAndSettle(page, "modal-close");

describe("panels", () => {
  /** Which of bar, site picker and settings panel are displayed. */
  function view(page) {
    const bar = page.document.querySelector(".bar");
    return {
      bar: !bar.classList.contains("hidden-by-modal"),
      picker: !page.$("site-picker-modal").classList.contains("hidden"),
      settings: !page.$("settings-modal").classList.contains("hidden"),
    };
  }

  /** Calls that place or shape the window, in order. */
  function layoutCalls(shell) {
    return shell.calls.filter((c) => ["set_ui_mode", "restore_bar", "set_bar_height"].includes(c.cmd));
  }

  test("the site picker asks for the picker UI mode and hides the bar", async () => {
    const page = await startPage();
    page.shell.calls.length = 0;
    page.shell.position = { x: 120, y: 35 };
    page.$("site-current").click();
    await settle();
    assert.deepEqual(view(page), { bar: false, picker: true, settings: false });
    assert.deepEqual(layoutCalls(page.shell), [{ cmd: "set_ui_mode", args: { mode: "picker" } }]);
    assert.equal(page.$("site-menu").querySelectorAll(".site-item").length, 31);
  });

  const pickerExits = [
    ["its close button", (p) => p.$("picker-close").click()],
    ["a click on its overlay", (p) => p.$("site-picker-modal").click()],
    ["Escape", (p) => key(p.window, p.document, "Escape")],
    ["choosing a site", (p) => p.$("site-menu").querySelector('[data-site="bing"]').click()],
  ];
  for (const [name, exit] of pickerExits) {
    test(`the site picker closes by ${name} and sends the saved position back`, async () => {
      const page = await startPage();
      page.shell.position = { x: 120, y: 35 };
      page.$("site-current").click();
      await settle();
      page.shell.calls.length = 0;
      exit(page);
      await settle();
      assert.deepEqual(view(page), { bar: true, picker: false, settings: false });
      assert.deepEqual(layoutCalls(page.shell), [{ cmd: "restore_bar", args: { x: 120, y: 35 } }]);
    });
  }

  test("a click inside the picker's card keeps it open", async () => {
    const page = await startPage();
    page.$("site-current").click();
    await settle();
    page.$("site-picker-modal").querySelector(".modal-card").click();
    await settle();
    assert.equal(view(page).picker, true);
  });

  for (const [name, exit] of [
    ["its close button", (p) => p.$("modal-close").click()],
    ["Escape", (p) => key(p.window, p.document, "Escape")],
  ]) {
    test(`the settings panel opens in the settings UI mode and closes by ${name}`, async () => {
      const page = await startPage();
      page.shell.position = { x: 10, y: 20.5 };
      page.shell.calls.length = 0;
      page.$("settings-btn").click();
      await settle();
      assert.deepEqual(view(page), { bar: false, picker: false, settings: true });
      assert.deepEqual(layoutCalls(page.shell), [{ cmd: "set_ui_mode", args: { mode: "settings" } }]);

      exit(page);
      await settle();
      assert.deepEqual(view(page), { bar: true, picker: false, settings: false });
      assert.deepEqual(layoutCalls(page.shell).slice(1), [{ cmd: "restore_bar", args: { x: 10, y: 20.5 } }]);
    });
  }

  // A panel opened and closed before the window's position is read: the
  // close comes after the open, and the bar's place is the bar's.
  for (const [name, open, exit] of [
    ["settings panel", (p) => p.$("settings-btn").click(), (p) => p.$("modal-close").click()],
    ["site picker", (p) => p.$("site-current").click(), (p) => p.$("picker-close").click()],
    ["settings panel closed by Escape", (p) => p.$("settings-btn").click(), (p) => key(p.window, p.document, "Escape")],
  ]) {
    test(`the ${name} opened and closed in one turn ends closed, with the bar where it was`, async () => {
      const page = await startPage();
      page.shell.position = { x: 120, y: 35 };
      page.shell.calls.length = 0;
      open(page);
      exit(page);
      await settle();
      assert.deepEqual(view(page), { bar: true, picker: false, settings: false });
      const modes = layoutCalls(page.shell);
      assert.equal(modes.at(-1).cmd, "restore_bar");
      assert.deepEqual(modes.at(-1).args, { x: 120, y: 35 });
      // Opened again later, the bar's place is still the one noted.
      await openSettings(page);
      await closeSettings(page);
      assert.deepEqual(page.shell.argsOf("restore_bar").at(-1), { x: 120, y: 35 });
    });
  }

  test("a click beside the settings card does nothing", async () => {
    const page = await startPage();
    page.$("settings-btn").click();
    await settle();
    page.$("settings-modal").click();
    await settle();
    assert.equal(view(page).settings, true);
  });

  test("Escape with no panel open does nothing", async () => {
    const page = await startPage();
    page.shell.calls.length = 0;
    key(page.window, page.document, "Escape");
    await settle();
    assert.deepEqual(view(page), { bar: true, picker: false, settings: false });
    assert.deepEqual(page.shell.calls, []);
  });

  test("Escape closes the settings panel before the site picker", async () => {
    const page = await startPage();
    await openPicker(page);
    // Both shown at once can only happen through direct calls; Escape must pick settings.
    page.$("settings-modal").classList.remove("hidden");
    key(page.window, page.document, "Escape");
    await settle();
    assert.deepEqual(view(page), { bar: false, picker: true, settings: false });
    assert.deepEqual(page.shell.argsOf("restore_bar"), [], "the picker is still open");
  });

  test("closing the site picker while the settings panel is shown leaves the bar hidden", async () => {
    const page = await startPage();
    await openSettings(page);
    page.$("site-picker-modal").classList.remove("hidden");
    await closePicker(page);
    await settle();
    assert.deepEqual(view(page), { bar: false, picker: false, settings: true });
    assert.deepEqual(page.shell.argsOf("restore_bar"), []);
  });

  test("at scale 2 a window at physical (200, 100) is restored at logical (100, 50)", async () => {
    const page = await startPage();
    page.shell.position = { x: 200, y: 100 };
    page.shell.scale = 2;
    await openSettings(page);
    await closeSettings(page);
    assert.deepEqual(page.shell.argsOf("restore_bar"), [{ x: 100, y: 50 }]);
  });

  test("a failed position read keeps the previously saved position", async () => {
    const page = await startPage();
    page.shell.position = { x: 50, y: 60 };
    await openSettings(page);
    await closeSettings(page);
    page.shell.failPosition = true;
    await openPicker(page);
    await closePicker(page);
    await settle();
    assert.deepEqual(page.shell.argsOf("restore_bar"), [
      { x: 50, y: 60 },
      { x: 50, y: 60 },
    ]);
  });

  test("with no position ever saved, closing a panel sends nothing to the host", async () => {
    const shell = fakeShell();
    shell.failPosition = true;
    const page = await startPage({ shell });
    await openSettings(page);
    await closeSettings(page);
    await openPicker(page);
    await closePicker(page);
    await settle();
    assert.deepEqual(shell.argsOf("restore_bar"), []);
    assert.deepEqual(view(page), { bar: true, picker: false, settings: false });
  });

  test("the bar UI mode is asked for only at start-up, never when a panel closes", async () => {
    const page = await startPage();
    for (let i = 0; i < 2; i += 1) {
      await openPicker(page);
      await closePicker(page);
      await openSettings(page);
      await closeSettings(page);
    }
    await settle();
    assert.deepEqual(
      page.shell.argsOf("set_ui_mode").map((a) => a.mode),
      ["bar", "picker", "settings", "picker", "settings"]
    );
  });

  test("failing UI mode and restore commands are swallowed", async () => {
    const fail = () => {
      throw "window error";
    };
    const page = await startPage({ shell: fakeShell({ set_ui_mode: fail, restore_bar: fail }) });
    await openSettings(page);
    await closeSettings(page);
    await openPicker(page);
    await closePicker(page);
    await settle();
    assert.deepEqual(view(page), { bar: true, picker: false, settings: false });
    assert.deepEqual(page.errors, []);
  });
});

describe("dragging the bar", () => {
  /** Starts a page and returns it with its drag handle. */
  async function withHandle(shellSetup) {
    const shell = fakeShell();
    if (shellSetup) shellSetup(shell);
    const page = await startPage({ shell });
    shell.calls.length = 0;
    return { page, shell, handle: page.document.querySelector(".drag-handle") };
  }

  for (const { scale, start, expected } of [
    { scale: 1, start: { x: 300, y: 40 }, expected: { x: 310, y: 45 } },
    { scale: 2, start: { x: 600, y: 80 }, expected: { x: 310, y: 45 } },
  ]) {
    test(`at scale ${scale} the bar follows the pointer one to one and stores where it ends`, async () => {
      const { page, shell, handle } = await withHandle((s) => {
        s.position = start;
        s.scale = scale;
      });
      const down = pointer(page.window, handle, "pointerdown", { screenX: 500, screenY: 20 });
      assert.equal(down.defaultPrevented, true);
      await settle();
      pointer(page.window, handle, "pointermove", { screenX: 505, screenY: 22 });
      pointer(page.window, handle, "pointermove", { screenX: 510, screenY: 25 });
      assert.deepEqual(shell.moves, [
        { x: 305, y: 42 },
        expected,
      ]);

      shell.position = { x: expected.x * scale, y: expected.y * scale };
      pointer(page.window, handle, "pointerup", { screenX: 510, screenY: 25 });
      await settle();
      assert.deepEqual(shell.stored, [expected]);
      assert.deepEqual(shell.argsOf("store_bar_position"), [{ offset: 0 }]);
      assert.equal(shell.positionReads, 1, "the position is read once, when the drag starts");
    });
  }

  test("without screen positions (native Wayland) the travel is read on the window", async () => {
    const { page, shell, handle } = await withHandle((s) => {
      s.position = { x: 300, y: 40 };
      s.window["window.global_pointer"] = () => Promise.resolve(false);
    });
    // Screen fields hold window coordinates there too; only the client ones count.
    pointer(page.window, handle, "pointerdown", { clientX: 20, clientY: 30, screenX: 900, screenY: 900 });
    await settle();
    pointer(page.window, handle, "pointermove", { clientX: 25, clientY: 32, screenX: 0, screenY: 0 });
    pointer(page.window, handle, "pointermove", { clientX: 10, clientY: 130, screenX: 0, screenY: 0 });
    assert.deepEqual(shell.moves, [{ x: 305, y: 42 }, { x: 290, y: 140 }]);
    shell.position = { x: 290, y: 140 };
    pointer(page.window, handle, "pointerup", { clientX: 10, clientY: 130 });
    await settle();
    assert.deepEqual(shell.stored, [{ x: 290, y: 140 }]);
  });

  test("on a page the desktop's text scaling enlarged (native Wayland) the window follows the pointer", async () => {
    const { page, shell, handle } = await withHandle((s) => {
      s.position = { x: 300, y: 40 };
      s.window["window.global_pointer"] = () => Promise.resolve(false);
    });
    // A window 1860 pixels wide showing a page 1240 of its own wide: 1.5.
    Object.defineProperty(page.window, "outerWidth", { value: 1860, configurable: true });
    Object.defineProperty(page.window, "innerWidth", { value: 1240, configurable: true });
    pointer(page.window, handle, "pointerdown", { clientX: 20, clientY: 30 });
    await settle();
    pointer(page.window, handle, "pointermove", { clientX: 24, clientY: 32 });
    pointer(page.window, handle, "pointermove", { clientX: 10, clientY: 130 });
    assert.deepEqual(shell.moves, [{ x: 306, y: 43 }, { x: 285, y: 190 }]);
  });

  test("the secondary button does not drag", async () => {
    const { page, shell, handle } = await withHandle();
    const down = pointer(page.window, handle, "pointerdown", { button: 2, screenX: 5, screenY: 5 });
    await settle();
    pointer(page.window, handle, "pointermove", { screenX: 50, screenY: 50 });
    pointer(page.window, handle, "pointerup", { button: 2 });
    await settle();
    assert.equal(down.defaultPrevented, false);
    assert.equal(shell.positionReads, 0);
    assert.deepEqual(shell.moves, []);
    assert.deepEqual(shell.argsOf("store_bar_position"), []);
  });

  test("pointer cancel ends the drag like pointer up, and the position is stored once", async () => {
    const { page, shell, handle } = await withHandle();
    pointer(page.window, handle, "pointerdown", { screenX: 0, screenY: 0 });
    await settle();
    pointer(page.window, handle, "pointercancel");
    pointer(page.window, handle, "pointerup");
    pointer(page.window, handle, "pointermove", { screenX: 40, screenY: 40 });
    await settle();
    assert.equal(shell.argsOf("store_bar_position").length, 1);
    assert.deepEqual(shell.moves, []);
  });

  test("moves before the position is known are ignored", async () => {
    const { page, shell, handle } = await withHandle();
    pointer(page.window, handle, "pointerdown", { screenX: 0, screenY: 0 });
    pointer(page.window, handle, "pointermove", { screenX: 30, screenY: 30 });
    assert.deepEqual(shell.moves, []);
    await settle();
    pointer(page.window, handle, "pointermove", { screenX: 31, screenY: 30 });
    assert.deepEqual(shell.moves, [{ x: 31, y: 30 }]);
  });

  test("a release before the position is known starts no drag", async () => {
    const { page, shell, handle } = await withHandle();
    pointer(page.window, handle, "pointerdown", { screenX: 0, screenY: 0 });
    pointer(page.window, handle, "pointerup");
    await settle();
    pointer(page.window, handle, "pointermove", { screenX: 30, screenY: 30 });
    assert.deepEqual(shell.moves, [], "hovering after the click must not move the window");
    assert.deepEqual(shell.argsOf("store_bar_position"), []);
  });

  test("a failed position read starts no drag", async () => {
    const { page, shell, handle } = await withHandle((s) => {
      s.failPosition = true;
    });
    pointer(page.window, handle, "pointerdown", { screenX: 0, screenY: 0 });
    await settle();
    pointer(page.window, handle, "pointermove", { screenX: 30, screenY: 30 });
    pointer(page.window, handle, "pointerup");
    await settle();
    assert.deepEqual(shell.moves, []);
    assert.deepEqual(shell.argsOf("store_bar_position"), []);
  });

  test("the pointer is captured on the handle as soon as it is pressed", async () => {
    const { page, handle } = await withHandle();
    const captured = [];
    handle.setPointerCapture = (id) => captured.push(id);
    pointer(page.window, handle, "pointerdown", { screenX: 0, screenY: 0, pointerId: 7 });
    assert.deepEqual(captured, [7]);
    pointer(page.window, handle, "pointerdown", { button: 1, pointerId: 8 });
    assert.deepEqual(captured, [7], "not for the middle button");
  });

  test("failed moves and a failed store are swallowed", async () => {
    const { page, shell, handle } = await withHandle((s) => {
      s.answers.store_bar_position = () => {
        throw "config dir: unknown path";
      };
    });
    shell.window["window.set_position"] = () => Promise.reject({ code: "desktop", message: "move refused" });
    pointer(page.window, handle, "pointerdown", { screenX: 0, screenY: 0 });
    await settle();
    pointer(page.window, handle, "pointermove", { screenX: 3, screenY: 3 });
    pointer(page.window, handle, "pointerup");
    await settle();
    assert.equal(shell.argsOf("store_bar_position").length, 1);
    assert.deepEqual(page.errors, []);
  });
});

describe("the bar's place while the history list hangs above it", () => {
  // A bar whose top is at y = 1016 on a 1080 px screen: its 120 px list opens
  // upwards, so the 208 px window's top is 144 px above the bar's.
  const BAR_TOP = 1016;
  const WINDOW_HEIGHT = 64 + 8 + 120 + 16;
  const WINDOW_TOP = BAR_TOP - (WINDOW_HEIGHT - 64);

  /** A started page whose list is open upwards, the fake window grown the way the host grows it. */
  async function withListUp(scale = 1) {
    const page = await startPage();
    Object.defineProperty(page.window, "screenY", { value: BAR_TOP, configurable: true });
    Object.defineProperty(page.window.screen, "availHeight", { value: 1080, configurable: true });
    listHeight(page, 120);
    focusSearch(page);
    assert.deepEqual(page.shell.argsOf("set_bar_height"), [{ height: WINDOW_HEIGHT, up: true }]);
    page.shell.scale = scale;
    page.shell.position = { x: 120 * scale, y: WINDOW_TOP * scale };
    Object.defineProperty(page.window, "innerHeight", { value: WINDOW_HEIGHT, configurable: true });
    return page;
  }

  for (const [panel, open, close] of [
    ["the site picker", openPicker, closePicker],
    ["the settings panel", openSettings, closeSettings],
  ]) {
    for (const scale of [1, 2]) {
      test(`at scale ${scale}, ${panel} gives the bar back at the bar's own top, not the taller window's`, async () => {
        const page = await withListUp(scale);
        await open(page);
        await close(page);
        assert.deepEqual(page.shell.argsOf("restore_bar"), [{ x: 120, y: BAR_TOP }]);
        assert.ok(!page.document.body.classList.contains("history-up"), "the bar alone is the whole window again");
      });
    }
  }

  test("a drag moves the whole window but stores the bar's own top", async () => {
    const page = await withListUp();
    const handle = page.document.querySelector(".drag-handle");
    pointer(page.window, handle, "pointerdown", { screenX: 500, screenY: 1030 });
    await settle();
    pointer(page.window, handle, "pointermove", { screenX: 510, screenY: 1020 });
    assert.deepEqual(page.shell.moves, [{ x: 130, y: WINDOW_TOP - 10 }]);
    page.shell.position = { x: 130, y: WINDOW_TOP - 10 };
    pointer(page.window, handle, "pointerup");
    await settle();
    assert.deepEqual(page.shell.stored, [{ x: 130, y: BAR_TOP - 10 }]);
    assert.deepEqual(page.shell.argsOf("store_bar_position"), [{ offset: WINDOW_HEIGHT - 64 }]);
  });

  test("with the list below the bar, the window's top is the bar's", async () => {
    const page = await startPage();
    listHeight(page, 120);
    focusSearch(page);
    assert.deepEqual(page.shell.argsOf("set_bar_height"), [{ height: WINDOW_HEIGHT, up: false }]);
    Object.defineProperty(page.window, "innerHeight", { value: WINDOW_HEIGHT, configurable: true });
    page.shell.position = { x: 40, y: 300 };
    await openSettings(page);
    await closeSettings(page);
    assert.deepEqual(page.shell.argsOf("restore_bar"), [{ x: 40, y: 300 }]);
  });
});

describe("monitors coming or going", () => {
  const changed = (page) => page.window.dispatchEvent(new page.window.CustomEvent("pellix:monitors-changed"));

  test("the bar takes its stored place again, giving up the history list's height", async () => {
    const page = await startPage();
    listHeight(page, 120);
    focusSearch(page);
    assert.equal(page.shell.argsOf("set_bar_height").length, 1);
    page.shell.calls.length = 0;
    changed(page);
    await settle();
    assert.deepEqual(page.shell.argsOf("set_ui_mode"), [{ mode: "bar" }]);
    // The list opening again, as tall as before, asks for its height again.
    listHeight(page, 120);
    focusSearch(page);
    assert.equal(page.shell.argsOf("set_bar_height").length, 1);
  });

  test("an open panel keeps the window; closing it gives the bar back as usual", async () => {
    const page = await startPage();
    await openSettings(page);
    page.shell.calls.length = 0;
    changed(page);
    await settle();
    assert.deepEqual(page.shell.argsOf("set_ui_mode"), []);
    await closeSettings(page);
    assert.equal(page.shell.argsOf("restore_bar").length, 1);
  });
});
