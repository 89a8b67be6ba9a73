// The global shortcut as the page receives it from the host: the search
// field takes the keyboard with its text selected, and a second press while
// it has it hands the keyboard back.

import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { startPage, closePages, settle, fakeShell } from "./helpers/page.js";

afterEach(() => closePages());

function press(page, hadKeyboard) {
  page.window.dispatchEvent(new page.window.CustomEvent("pellix:focus-search", { detail: { hadKeyboard } }));
  return settle();
}

describe("global shortcut", () => {
  test("focuses the search field with its text selected, then gives the keyboard back", async () => {
    const shell = fakeShell();
    const page = await startPage({ shell });
    const input = page.$("search-input");
    input.value = "chat noir";
    await press(page, false);
    assert.equal(page.document.activeElement, input);
    assert.equal([input.selectionStart, input.selectionEnd].join(), "0,9");
    assert.deepEqual(shell.argsOf("release_keyboard"), []);

    await press(page, true);
    assert.notEqual(page.document.activeElement, input);
    assert.equal(shell.argsOf("release_keyboard").length, 1);
  });

  test("with the keyboard in another field or a panel open, the search field takes it", async () => {
    for (const setup of [
      (page) => page.$("weather-city").focus(),
      async (page) => {
        page.$("settings-btn").click();
        await settle();
      },
    ]) {
      const shell = fakeShell();
      const page = await startPage({ shell });
      await setup(page);
      // The bar had the keyboard, but not in the search field.
      await press(page, true);
      assert.equal(page.document.activeElement, page.$("search-input"));
      assert.ok(page.$("settings-modal").classList.contains("hidden"), "the settings panel is closed");
      assert.deepEqual(shell.argsOf("release_keyboard"), []);
    }
  });
});
