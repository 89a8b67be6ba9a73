// Installed applications in the search field's list: requests as the user
// types, the section above the matching history, the arrows, Enter, Escape.

import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { startPage, closePages, settle, fakeShell, hostFailure, key, focusSearch } from "./helpers/page.js";
import { termsFor } from "../../ui/views/search.js";

afterEach(() => closePages());

const CALC = { id: "org.example.Calculator.desktop", name: "Calculator", comment: "Scientific calculator" };
const TERM = { id: "org.example.Terminal.desktop", name: "Terminal", comment: "" };

/** The host's answer holding `rows`, all applications read. */
const found = (...rows) => ({ apps: rows, reading: false });

/** Types `value` into the field as the user does: the text changes, then `input` fires. */
function type(page, value) {
  const input = page.$("search-input");
  input.value = value;
  input.dispatchEvent(new page.window.Event("input", { bubbles: true }));
}

/** A page whose search_apps answers are released by hand, in any order. */
async function pageWithPendingAnswers(options = {}) {
  const pending = [];
  const shell = fakeShell({
    search_apps: (args) => new Promise((resolve) => pending.push({ query: args.query, resolve })),
    ...options.answers,
  });
  const page = await startPage({ shell, store: options.store });
  return { page, pending };
}

function listed(page) {
  return Array.from(page.$("search-history").querySelectorAll(".history-item")).map((item) =>
    item.classList.contains("app-item") ? "app:" + item.querySelector(".app-item-name").textContent : "term:" + item.textContent
  );
}

describe("applications in the search list", () => {
  test("history filtering by the field's text", () => {
    const terms = ["Météo Lyon", "calcul mental", "CALCUL"];
    const cases = [
      ["", terms],
      ["c", terms],
      ["ca", ["calcul mental", "CALCUL"]],
      ["CALC", ["calcul mental", "CALCUL"]],
      ["météo", ["Météo Lyon"]],
      ["zz", []],
    ];
    for (const [query, expected] of cases) assert.deepEqual(termsFor(terms, query), expected, query);
  });

  test("two characters ask the host; the section shows above the matching history", async () => {
    const shell = fakeShell({ search_apps: (a) => (a.query === "ca" ? found(CALC, TERM) : found()) });
    const page = await startPage({ shell, store: { "pb-history": JSON.stringify(["calcul", "météo"]) } });
    focusSearch(page);
    type(page, "c");
    await settle();
    assert.deepEqual(shell.argsOf("search_apps"), [], "one character asks nothing");
    assert.deepEqual(listed(page), ["term:calcul", "term:météo"]);
    type(page, "ca");
    await settle();
    assert.deepEqual(shell.argsOf("search_apps"), [{ query: "ca" }]);
    const heads = Array.from(page.$("search-history").querySelectorAll(".history-head > span")).map((s) => s.textContent);
    assert.deepEqual(heads, [page.t("apps.section"), page.t("history.title")]);
    assert.deepEqual(listed(page), ["app:Calculator", "app:Terminal", "term:calcul"]);
    const first = page.$("search-history").querySelector(".app-item");
    assert.equal(first.querySelector(".app-item-comment").textContent, "Scientific calculator");
    assert.ok(first.querySelector("img").getAttribute("src").startsWith("data:image/"), "an icon, the generic one at least");
  });

  test("the list opens for a match after Escape closed it", async () => {
    const shell = fakeShell({ search_apps: found(CALC) });
    const page = await startPage({ shell });
    focusSearch(page);
    key(page.window, page.$("search-input"), "Escape");
    assert.ok(page.$("search-history").classList.contains("hidden"), "Escape closes the list");
    type(page, "calc");
    await settle();
    assert.ok(!page.$("search-history").classList.contains("hidden"));
  });

  test("Down, Enter launches the highlighted application, clears the field and keeps the history", async () => {
    const shell = fakeShell({ search_apps: found(CALC, TERM) });
    const page = await startPage({ shell, store: { "pb-history": JSON.stringify(["old"]) } });
    focusSearch(page);
    type(page, "te");
    await settle();
    const input = page.$("search-input");
    key(page.window, input, "ArrowDown");
    key(page.window, input, "ArrowDown");
    key(page.window, input, "ArrowUp");
    key(page.window, input, "ArrowDown");
    const active = page.$("search-history").querySelectorAll(".history-item.active");
    assert.equal(active.length, 1);
    assert.equal(active[0].querySelector(".app-item-name").textContent, "Terminal");
    const enter = key(page.window, input, "Enter");
    await settle();
    assert.ok(enter.defaultPrevented);
    assert.deepEqual(shell.argsOf("launch_app"), [{ id: TERM.id, action: "" }]);
    assert.deepEqual(shell.argsOf("open_app"), [], "by its ID, never through the name resolver");
    assert.deepEqual(shell.argsOf("open_url"), [], "not a web search");
    assert.equal(input.value, "");
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["old"]);
    assert.ok(page.$("search-history").classList.contains("hidden"));
  });

  test("arrows stop at the ends; Up from the first entry gives the field back", async () => {
    const shell = fakeShell({ search_apps: found(CALC) });
    const page = await startPage({ shell });
    focusSearch(page);
    type(page, "ca");
    await settle();
    const input = page.$("search-input");
    for (let i = 0; i < 5; i += 1) key(page.window, input, "ArrowDown");
    assert.equal(page.$("search-history").querySelectorAll(".active").length, 1);
    key(page.window, input, "ArrowUp");
    assert.equal(page.$("search-history").querySelectorAll(".active").length, 0);
    key(page.window, input, "Enter");
    await settle();
    assert.deepEqual(shell.argsOf("open_app"), []);
    assert.equal(shell.argsOf("open_url").length, 1, "Enter with nothing highlighted searches the web");
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["ca"]);
  });

  test("a highlighted history entry is searched again", async () => {
    const shell = fakeShell({ search_apps: found() });
    const page = await startPage({ shell, store: { "pb-history": JSON.stringify(["lyon", "paris"]) } });
    focusSearch(page);
    key(page.window, page.$("search-input"), "ArrowDown");
    key(page.window, page.$("search-input"), "ArrowDown");
    key(page.window, page.$("search-input"), "Enter");
    await settle();
    assert.equal(page.$("search-input").value, "paris");
    assert.equal(shell.argsOf("open_url").length, 1);
  });

  test("a click launches; a failed launch says why in the toast", async () => {
    const shell = fakeShell({
      search_apps: found(CALC),
      launch_app: () => {
        throw hostFailure("app_not_found", "programme introuvable");
      },
    });
    const page = await startPage({ shell });
    focusSearch(page);
    type(page, "calc");
    await settle();
    page.$("search-history").querySelector(".app-item").click();
    await settle();
    assert.deepEqual(shell.argsOf("launch_app"), [{ id: CALC.id, action: "" }]);
    assert.ok(!page.$("toast").classList.contains("hidden"));
    assert.match(page.$("toast").textContent, /programme introuvable/);
  });

  test("one request at a time, the newest text next, an older answer never shown", async () => {
    const { page, pending } = await pageWithPendingAnswers();
    focusSearch(page);
    type(page, "ca");
    type(page, "cal");
    type(page, "calc");
    await settle();
    assert.deepEqual(pending.map((p) => p.query), ["ca"], "no request while one is out");
    pending[0].resolve(found(TERM));
    await settle();
    assert.deepEqual(listed(page), [], "the answer to an older text is dropped");
    assert.deepEqual(pending.map((p) => p.query), ["ca", "calc"], "then only the newest text is asked");
    pending[1].resolve(found(CALC));
    await settle();
    assert.deepEqual(listed(page), ["app:Calculator"]);
    type(page, "c");
    await settle();
    assert.deepEqual(listed(page), [], "below two characters the section goes");
  });

  test("a desktop action is one Down and Enter away, shown with its program's name and icon", async () => {
    const FIREFOX = { id: "firefox.desktop", name: "Firefox", comment: "Web Browser" };
    const PRIVATE = { ...FIREFOX, action: "new-private-window", action_name: "New Private Window" };
    const shell = fakeShell({ search_apps: found(PRIVATE, FIREFOX), app_icon: "data:image/png;base64,iVBORw0KGgo=" });
    const page = await startPage({ shell });
    focusSearch(page);
    type(page, "private");
    await settle();
    assert.deepEqual(listed(page), ["app:Firefox — New Private Window", "app:Firefox"]);
    const row = page.$("search-history").querySelector(".app-item");
    assert.equal(row.title, "Firefox — New Private Window — Web Browser");
    const asked = shell.argsOf("app_icon").map((a) => a.appName).filter((name) => name.includes("firefox"));
    assert.deepEqual(asked, [FIREFOX.id], "both rows show the program's icon, asked once");
    for (const img of page.$("search-history").querySelectorAll(".app-item img"))
      assert.equal(img.getAttribute("src"), "data:image/png;base64,iVBORw0KGgo=");
    const input = page.$("search-input");
    key(page.window, input, "ArrowDown");
    key(page.window, input, "Enter");
    await settle();
    assert.deepEqual(shell.argsOf("launch_app"), [{ id: FIREFOX.id, action: "new-private-window" }]);
    // A click on the program's own row starts the program, no action.
    type(page, "fire");
    await settle();
    page.$("search-history").querySelectorAll(".app-item")[1].click();
    await settle();
    assert.deepEqual(shell.argsOf("launch_app")[1], { id: FIREFOX.id, action: "" });
  });

  test("malformed answers show nothing and break nothing", async () => {
    const badActions = [found({ id: "a", name: "b", action: 3, action_name: "x" }), found({ id: "a", name: "b", action: "k" })];
    const badRows = [found({ id: 3 }), found({ name: "no id" }), { apps: { id: "a", name: "b" } }, [{ id: "a", name: "b" }]];
    for (const answer of [null, "x", { id: "a", name: "b" }, ...badRows, ...badActions]) {
      const shell = fakeShell({ search_apps: answer });
      const page = await startPage({ shell });
      focusSearch(page);
      type(page, "calc");
      await settle();
      assert.equal(page.$("search-history").querySelectorAll(".app-item").length, 0, JSON.stringify(answer));
      assert.deepEqual(page.errors, []);
    }
  });

  test("while the host still reads the applications, the toast says so once, and the rows known are shown", async () => {
    const { page, pending } = await pageWithPendingAnswers();
    focusSearch(page);
    type(page, "ca");
    await settle();
    pending[0].resolve({ apps: [CALC], reading: true });
    await settle();
    assert.deepEqual(listed(page), ["app:Calculator"]);
    assert.ok(!page.$("toast").classList.contains("hidden"));
    assert.equal(page.$("toast").textContent, page.t("apps.reading"));
    page.$("toast").textContent = "";
    type(page, "cal");
    await settle();
    pending[1].resolve({ apps: [CALC], reading: true });
    await settle();
    assert.equal(page.$("toast").textContent, "", "said once while the reading goes on");
    type(page, "calc");
    await settle();
    pending[2].resolve(found(CALC));
    await settle();
    type(page, "calcu");
    await settle();
    pending[3].resolve({ apps: [], reading: true });
    await settle();
    assert.equal(page.$("toast").textContent, page.t("apps.reading"), "said again for a new reading");
  });
});
