// Answers in the search list: the providers' model (order, stale and slow
// answers), the calculator row, keyword searches, the session's actions, and
// the field and list as a combobox.

import { test, describe, afterEach, mock } from "node:test";
import assert from "node:assert/strict";
import { startPage, viewPage, closePages, settle, fakeShell, hostFailure, key, focusSearch } from "./helpers/page.js";
import { createAnswers, oneAtATime } from "../../ui/providers/index.js";
import { CONFIRM_MS, SETTLE_MS } from "../../ui/providers/session.js";
import { createSearchView } from "../../ui/views/search.js";
import { SITE_GROUPS } from "../../ui/data/sites.js";
import { checkKeyword, keywordSearch } from "../../ui/sites.js";

afterEach(() => {
  closePages();
  mock.timers.reset();
});

const CALC_APP = { id: "org.example.Calculator.desktop", name: "Calculator", comment: "" };

/** Types `value` into the field as the user does: the text changes, then `input` fires. */
function type(page, value) {
  const input = page.$("search-input");
  input.value = value;
  input.dispatchEvent(new page.window.Event("input", { bubbles: true }));
}

/** The list's sections as the user reads them: each heading with its rows' texts. */
function sections(page) {
  return Array.from(page.$("search-history").querySelectorAll("[role=group]")).map((group) => [
    group.querySelector(".history-head > span").textContent,
    Array.from(group.querySelectorAll("[role=option]")).map((row) =>
      row.classList.contains("app-item") ? row.querySelector(".app-item-name").textContent : row.querySelector("span").textContent
    ),
  ]);
}

/** The texts of the highlighted rows (at most one). */
function highlighted(page) {
  return Array.from(page.$("search-history").querySelectorAll(".history-item.active")).map((row) => row.querySelector("span").textContent);
}

/** A started page with the list open, ready to type in. */
async function openPage(answers = {}, store = {}) {
  const shell = fakeShell({ search_apps: { apps: [], reading: false }, ...answers });
  const page = await startPage({ shell, store });
  focusSearch(page);
  return page;
}

async function typed(page, value) {
  type(page, value);
  await settle();
}

/** A key pressed down in the field, and not released: a key held down repeats this with `{ repeat: true }`. */
function hold(page, name, init = {}) {
  const ev = new page.window.KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true, ...init });
  page.$("search-input").dispatchEvent(ev);
  return ev;
}

function release(page, name) {
  page.$("search-input").dispatchEvent(new page.window.KeyboardEvent("keyup", { key: name, bubbles: true }));
}

/** A key pressed and released in the field; answers its keydown. */
function press(page, name) {
  const ev = hold(page, name);
  release(page, name);
  return ev;
}

describe("providers", () => {
  /** A view that records what it is given. */
  function recordingView() {
    const shown = [];
    return { shown, showSections: (given) => shown.push(given), ageSection: () => {} };
  }

  test("an answer to an older text never replaces the newer one, whichever comes first", async () => {
    for (const order of [
      ["new", "old"],
      ["old", "new"],
    ]) {
      const pending = new Map();
      const view = recordingView();
      const answers = createAnswers({
        view,
        makers: [() => ({ section: "calc", answer: (text) => new Promise((resolve) => pending.set(text, resolve)), activate() {} })],
      });
      answers.changed("1+1");
      answers.changed("1+12");
      for (const which of order) pending.get(which === "new" ? "1+12" : "1+1")([{ key: which, text: which }]);
      await settle();
      const drawn = view.shown.filter((given) => given.calc && given.calc.length).map((given) => given.calc[0].key);
      assert.deepEqual(drawn, ["new"], order.join(" then "));
    }
  });

  test("one request out at a time: a text typed meanwhile waits, a newer one replaces it", async () => {
    const asked = [];
    const release = [];
    const ask = oneAtATime((text) => {
      asked.push(text);
      return new Promise((resolve) => release.push(() => resolve(text.toUpperCase())));
    });
    const a = ask("a");
    const b = ask("b");
    const c = ask("c");
    await settle();
    assert.deepEqual(asked, ["a"]);
    assert.equal(await b, null, "the replaced text answers nothing");
    release.shift()();
    assert.equal(await a, "A");
    await settle();
    assert.deepEqual(asked, ["a", "c"]);
    release.shift()();
    assert.equal(await c, "C");
  });

  test("the sections keep their order whatever order the answers come in", () => {
    const page = viewPage({ store: { "pb-lang": "en" } });
    const view = createSearchView(page.document, page.language);
    view.showHistory(["2+2 notes"]);
    const row = (key, text, extra = {}) => ({ key, text, ...extra });
    view.showSections({ apps: [CALC_APP] });
    view.showSections({ session: [row("lock", "Lock screen")] });
    view.showSections({ keyword: [row("youtube", "Search on YouTube", { auto: true })] });
    view.showSections({ calc: [row("result", "= 4", { auto: true })] });
    view.drawHistory(["2+2 notes"]);
    const t = (k) => page.t(k, "en");
    assert.deepEqual(
      sections(page).map(([head]) => head),
      [t("apps.calc"), t("answers.keywordSection"), t("answers.session"), t("apps.section"), t("history.title")]
    );
  });

  test("a slow provider holds back none of the others", async () => {
    const page = await openPage({ search_apps: { apps: [CALC_APP], reading: false }, calculate: () => new Promise(() => {}) });
    await typed(page, "calc 2");
    assert.deepEqual(page.shell.argsOf("calculate").map((a) => a.text), ["calc 2"]);
    assert.deepEqual(sections(page), [[page.t("apps.section"), ["Calculator"]]]);
  });

  test("a late answer to an older text is dropped, and the newest is asked next", async () => {
    const pending = [];
    const page = await openPage({ calculate: (args) => new Promise((resolve) => pending.push({ ...args, resolve })) });
    await typed(page, "1+1");
    await typed(page, "2+2");
    assert.deepEqual(pending.map((p) => p.text), ["1+1"]);
    pending[0].resolve({ result: "2" });
    await settle();
    assert.deepEqual(sections(page).filter(([head]) => head === page.t("apps.calc")), [], "2 is no answer to 2+2");
    assert.deepEqual(pending.map((p) => p.text), ["1+1", "2+2"]);
    pending[1].resolve({ result: "4" });
    await settle();
    assert.deepEqual(sections(page)[0], [page.t("apps.calc"), ["= 4"]]);
  });
});

describe("late answers", () => {
  /** A page whose calculator answers only when the test says: `answer(result)` settles the oldest question. */
  async function deferredPage(store = {}) {
    const pending = [];
    const page = await openPage({ calculate: () => new Promise((resolve) => pending.push(resolve)) }, store);
    page.answer = async (result) => {
      pending.shift()({ result });
      await settle();
    };
    return page;
  }
  const listShown = (page) => !page.$("search-history").classList.contains("hidden");

  for (const leave of ["Escape", "Tab"]) {
    test(`after ${leave} closed the list, the calculator's late answer leaves it closed`, async () => {
      const page = await deferredPage();
      await typed(page, "12*12");
      assert.ok(listShown(page));
      press(page, leave);
      assert.ok(!listShown(page));
      await page.answer("144");
      assert.ok(!listShown(page), "the answer does not open it again");
      assert.equal(page.$("search-input").getAttribute("aria-expanded"), "false");
      press(page, "Enter");
      await settle();
      assert.deepEqual(page.shell.argsOf("copy_text"), [], "Enter copies nothing");
      assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.google.com/search?q=12*12" }]);
      // A new text opens it again with its answer.
      await typed(page, "12*13");
      await page.answer("156");
      assert.ok(listShown(page), "a new text's answer opens the list");
      assert.deepEqual(highlighted(page), ["= 156"]);
    });
  }

  test("a late answer never takes the highlight from a row or the field the user chose", async () => {
    const history = { "pb-history": JSON.stringify(["12*12 notes"]) };
    // [keys pressed before the answer, the highlight after it]
    const cases = [
      [["ArrowDown"], ["12*12 notes"]],
      [["ArrowDown", "ArrowUp"], []],
    ];
    for (const [keys, expected] of cases) {
      const page = await deferredPage(history);
      await typed(page, "12*12");
      for (const name of keys) press(page, name);
      await page.answer("144");
      assert.deepEqual(sections(page)[0], [page.t("apps.calc"), ["= 144"]], keys.join(" "));
      assert.deepEqual(highlighted(page), expected, keys.join(" "));
      press(page, "Enter");
      await settle();
      assert.deepEqual(page.shell.argsOf("copy_text"), [], keys.join(" "));
      assert.equal(page.shell.argsOf("open_url").length, 1, keys.join(" "));
    }
  });
});

describe("calculator row", () => {
  test("only text with a digit is sent; no answer, a malformed one or a refusal shows no row", async () => {
    const answers = { "2+2*3": { result: "8" }, "ab 12": null, "x 1": { result: 8 }, "y 2": "8" };
    const page = await openPage({
      calculate: ({ text }) => {
        if (text === "boom 3") throw hostFailure("bad_argument", "non");
        return answers[text] === undefined ? null : answers[text];
      },
    });
    for (const text of ["firefox", "gimp", "ab 12", "x 1", "y 2", "boom 3", "٣+٤", "!yt top 10"]) {
      await typed(page, text);
      assert.deepEqual(sections(page).filter(([head]) => head === page.t("apps.calc")), [], text);
    }
    assert.deepEqual(
      page.shell.argsOf("calculate").map((a) => a.text),
      ["ab 12", "x 1", "y 2", "boom 3", "٣+٤"],
      "words without a digit, and keyword searches, never reach the host"
    );
    await typed(page, "2+2*3");
    assert.deepEqual(sections(page)[0], [page.t("apps.calc"), ["= 8"]]);
  });

  test("the page's language travels with the text: it says how a decimal comma reads", async () => {
    // Chosen in the settings, or the desktop's (the fake desktop speaks French).
    for (const [store, language] of [[{ "pb-lang": "de" }, "de"], [{ "pb-lang": "en" }, "en"], [{}, "fr"]]) {
      const page = await openPage({ calculate: { result: "3" } }, store);
      await typed(page, "1,5*2");
      assert.deepEqual(page.shell.argsOf("calculate"), [{ text: "1,5*2", language }]);
    }
  });

  test("first and highlighted; Enter copies the result and says so", async () => {
    const page = await openPage({ calculate: { result: "8" } }, { "pb-history": JSON.stringify(["2+2 old"]) });
    await typed(page, "2+2*3");
    assert.deepEqual(highlighted(page), ["= 8"]);
    assert.equal(page.$("search-history").querySelector(".answer-calc .answer-hint").textContent, page.t("answers.copy"));
    const enter = press(page, "Enter");
    await settle();
    assert.ok(enter.defaultPrevented);
    assert.deepEqual(page.shell.argsOf("copy_text"), [{ text: "8" }]);
    assert.deepEqual(page.shell.argsOf("open_url"), [], "no web search");
    assert.equal(page.$("toast").textContent, page.t("answers.copied"));
    assert.equal(page.$("toast").className, "toast ok");
    assert.ok(page.$("search-history").classList.contains("hidden"), "done: the list closes");
    assert.equal(page.$("search-input").value, "2+2*3", "the field keeps the calculation");
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["2+2 old"], "copying is no search");
  });

  test("the toast speaks the page's language, and a failed copy says why", async () => {
    const page = await openPage(
      { calculate: { result: "8" }, copy_text: () => { throw hostFailure("window_system", "presse-papiers absent"); } },
      { "pb-lang": "de" }
    );
    await typed(page, "2*4");
    press(page, "Enter");
    await settle();
    assert.equal(page.$("toast").textContent, page.t("error.windowSystem", "de"));
    assert.equal(page.$("toast").className, "toast ko");
    page.shell.answers.copy_text = null;
    press(page, "Enter");
    await settle();
    assert.equal(page.$("toast").textContent, page.t("answers.copied", "de"));
    assert.notEqual(page.t("answers.copied", "de"), page.t("answers.copied", "fr"));
  });

  for (const leave of ["Escape", "ArrowUp"]) {
    test(`${leave} lets go of the row: the list stays, Enter searches the web`, async () => {
      const page = await openPage({ calculate: { result: "8" } });
      await typed(page, "2+2*3");
      press(page, leave);
      assert.deepEqual(highlighted(page), []);
      assert.ok(!page.$("search-history").classList.contains("hidden"), "the list stays open");
      // A late answer of another provider for the same text does not bring the highlight back.
      page.$("search-input").dispatchEvent(new page.window.FocusEvent("focus"));
      assert.deepEqual(highlighted(page), []);
      press(page, "Enter");
      await settle();
      assert.deepEqual(page.shell.argsOf("copy_text"), []);
      assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.google.com/search?q=2%2B2*3" }]);
    });
  }

  test("Escape a second time closes the list", async () => {
    const page = await openPage({ calculate: { result: "8" } });
    await typed(page, "2+2*3");
    press(page, "Escape");
    press(page, "Escape");
    assert.ok(page.$("search-history").classList.contains("hidden"));
  });
});

describe("keyword search", () => {
  test("the site table: 31 sites, each with its own keyword", () => {
    const sites = SITE_GROUPS.flatMap((g) => g.sites);
    const keywords = sites.map((s) => s.keyword);
    assert.equal(sites.length, 31);
    assert.equal(new Set(keywords).size, 31, "no two sites share a keyword");
    for (const k of keywords) assert.match(k, /^![a-z0-9]+$/);
    const of = Object.fromEntries(sites.map((s) => [s.id, s.keyword]));
    const published = { youtube: "!yt", github: "!gh", stackoverflow: "!so", reddit: "!r", amazon: "!a", google: "!g", duckduckgo: "!ddg" };
    for (const [id, keyword] of Object.entries(published)) assert.equal(of[id], keyword, id);
  });

  test("which texts are keyword searches", () => {
    const engines = [{ id: "5", name: "Wiki", url: "https://wiki.example/?s={q}", keyword: "!wp" }];
    const cases = [
      ["!yt Lyon", { siteId: "youtube", query: "Lyon" }],
      ["  !YT   Lyon  centre ", { siteId: "youtube", query: "Lyon  centre" }],
      ["!gh a\tb", { siteId: "github", query: "a\tb" }],
      ["!wp Paris", { siteId: "custom:5", query: "Paris" }],
      ["!yt", null],
      ["!yt ", null],
      ["yt Lyon", null],
      ["Lyon !yt", null],
      ["! yt Lyon", null],
      ["!zz Lyon", null],
      ["!ytLyon", null],
      ["!constructor x", null],
    ];
    for (const [text, expected] of cases) {
      const found = keywordSearch(text, engines);
      assert.deepEqual(found && { siteId: found.siteId, query: found.query }, expected, JSON.stringify(text));
    }
  });

  test("'!yt Lyon': the first row, highlighted; Enter searches YouTube for Lyon and keeps the search", async () => {
    const page = await openPage({ search_apps: { apps: [CALC_APP], reading: false } }, { "pb-site": "bing" });
    await typed(page, "!yt Lyon");
    const row = "Rechercher « Lyon » sur YouTube";
    assert.deepEqual(sections(page)[0], [page.t("answers.keywordSection"), [row]]);
    assert.deepEqual(highlighted(page), [row]);
    press(page, "Enter");
    await settle();
    assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.youtube.com/results?search_query=Lyon" }]);
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["!yt Lyon"]);
    assert.equal(page.store.getItem("pb-site"), "bing", "the selected site stays");
    // Picked from the history, it searches YouTube again.
    await typed(page, "");
    focusSearch(page);
    const term = page.$("search-history").querySelector('[aria-labelledby="search-group-history"] [role=option]');
    assert.equal(term.textContent, "!yt Lyon");
    term.click();
    await settle();
    assert.deepEqual(page.shell.argsOf("open_url")[1], { url: "https://www.youtube.com/results?search_query=Lyon" });
  });

  test("the row in another language, and a custom engine's keyword", async () => {
    const engines = [{ id: "5", name: "Wiki", url: "https://wiki.example/?s={q}", keyword: "!wp" }];
    const page = await openPage({}, { "pb-lang": "en", "pb-custom-engines": JSON.stringify(engines) });
    await typed(page, "!wp Tour Eiffel");
    assert.deepEqual(highlighted(page), ["Search “Tour Eiffel” on Wiki"]);
    press(page, "Enter");
    await settle();
    assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://wiki.example/?s=Tour%20Eiffel" }]);
  });

  test("a change of language redraws the rows in it, the highlight kept", async () => {
    const page = await openPage();
    await typed(page, "!yt Lyon");
    page.document.querySelector('.lang-card[data-lang="en"]').click();
    assert.deepEqual(highlighted(page), ["Search “Lyon” on YouTube"]);
    assert.deepEqual(sections(page).map(([head]) => head), [page.t("answers.keywordSection", "en")]);
  });

  for (const leave of ["ArrowDown", "Escape"]) {
    test(`${leave} leaves the keyword row: Enter searches the selected site for the whole text`, async () => {
      const page = await openPage();
      await typed(page, "!yt Lyon");
      press(page, leave);
      assert.deepEqual(highlighted(page), []);
      press(page, "Enter");
      await settle();
      assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.google.com/search?q=!yt%20Lyon" }]);
    });
  }

  test("the search button searches a leading keyword's site, as Enter on its row does", async () => {
    const engines = [{ id: "5", name: "Wiki", url: "https://wiki.example/?s={q}", keyword: "!wp" }];
    const page = await openPage({}, { "pb-site": "bing", "pb-custom-engines": JSON.stringify(engines) });
    const cases = [
      ["!yt Lyon", "https://www.youtube.com/results?search_query=Lyon"],
      ["!WP Tour Eiffel", "https://wiki.example/?s=Tour%20Eiffel"],
      ["!nope Lyon", "https://www.bing.com/search?q=!nope%20Lyon"],
      ["Lyon !yt", "https://www.bing.com/search?q=Lyon%20!yt"],
    ];
    for (const [text, url] of cases) {
      await typed(page, text);
      page.$("search-btn").click();
      await settle();
      assert.deepEqual(page.shell.argsOf("open_url").at(-1), { url }, text);
    }
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")).slice(0, 2), ["Lyon !yt", "!nope Lyon"]);
    assert.equal(page.store.getItem("pb-site"), "bing", "the selected site stays");
  });

  test("a keyword alone or unknown gives no row and Enter searches as before", async () => {
    const page = await openPage();
    for (const text of ["!yt", "!yt ", "!nope Lyon", "yt Lyon"]) {
      await typed(page, text);
      assert.deepEqual(sections(page).filter(([head]) => head === page.t("answers.keywordSection")), [], text);
    }
    press(page, "Enter");
    await settle();
    assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.google.com/search?q=yt%20Lyon" }]);
  });

  test("the site picker shows each site's keyword, and a custom engine's", async () => {
    const engines = [
      { id: "5", name: "Wiki", url: "https://wiki.example/?s={q}", keyword: "!wp" },
      { id: "6", name: "Old", url: "https://old.example/?s={q}" },
    ];
    const page = await startPage({ store: { "pb-custom-engines": JSON.stringify(engines) } });
    const keywordOf = (id) => {
      const shown = page.$("site-menu").querySelector(`[data-site="${id}"] .site-keyword`);
      return shown && shown.textContent;
    };
    assert.equal(keywordOf("youtube"), "!yt");
    assert.equal(keywordOf("stackoverflow"), "!so");
    assert.equal(keywordOf("custom:5"), "!wp");
    assert.equal(keywordOf("custom:6"), null, "an engine stored without a keyword shows none");
    assert.equal(page.$("site-menu").querySelectorAll(".site-keyword").length, 32);
  });
});

describe("engine keywords in the editor", () => {
  const stored = [{ id: "5", name: "Wiki", url: "https://wiki.example/?s={q}", keyword: "!wp" }];

  test("the keyword rules", () => {
    const cases = [
      ["", { keyword: "" }],
      ["   ", { keyword: "" }],
      ["qw", { keyword: "!qw" }],
      ["!QW", { keyword: "!qw" }],
      ["!", { error: "empty" }],
      [" ! ", { error: "empty" }],
      ["!q w", { error: "invalid" }],
      ["!!", { error: "invalid" }],
      ["!yt", { error: "taken" }],
      ["YT", { error: "taken" }],
      ["!wp", { error: "taken" }],
    ];
    for (const [raw, expected] of cases) assert.deepEqual(checkKeyword(raw, stored), expected, JSON.stringify(raw));
    assert.deepEqual(checkKeyword("!wp", stored, "5"), { keyword: "!wp" }, "an engine keeps its own");
  });

  const refused = [
    ["!", (t) => t("msg.keywordEmpty")],
    ["!a b", (t) => t("msg.keywordInvalid")],
    ["!yt", (t) => t("msg.keywordTaken").replace("{keyword}", "!yt").replace("{site}", "YouTube")],
    ["wp", (t) => t("msg.keywordTaken").replace("{keyword}", "!wp").replace("{site}", "Wiki")],
  ];
  for (const [keyword, message] of refused) {
    test(`adding an engine with the keyword ${JSON.stringify(keyword)} is refused`, async () => {
      const page = await startPage({ store: { "pb-custom-engines": JSON.stringify(stored) } });
      page.$("engine-name").value = "Qwant";
      page.$("engine-url").value = "https://www.qwant.com/?q={q}";
      page.$("engine-keyword").value = keyword;
      page.$("add-engine-btn").click();
      assert.equal(page.$("status-msg").textContent, message(page.t));
      assert.equal(page.$("status-msg").className, "status-msg ko");
      assert.deepEqual(JSON.parse(page.store.getItem("pb-custom-engines")), stored);
      assert.equal(page.$("engine-keyword").value, keyword, "the field keeps its text");
    });
  }

  test("a new engine stores its keyword, which then searches it", async () => {
    const page = await startPage();
    page.$("engine-name").value = "Qwant";
    page.$("engine-url").value = "https://www.qwant.com/?q={q}";
    page.$("engine-keyword").value = " qw ";
    key(page.window, page.$("engine-keyword"), "Enter");
    const [engine] = JSON.parse(page.store.getItem("pb-custom-engines"));
    assert.equal(engine.keyword, "!qw");
    assert.equal(page.$("engine-keyword").value, "");
    focusSearch(page);
    await typed(page, "!qw chat");
    press(page, "Enter");
    await settle();
    assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.qwant.com/?q=chat" }]);
  });

  test("an engine's keyword is edited in its row: a clash is refused, a new one kept, an empty one removed", async () => {
    const engines = [...stored, { id: "6", name: "Old", url: "https://old.example/?s={q}" }];
    const page = await startPage({ store: { "pb-custom-engines": JSON.stringify(engines) } });
    const field = (i) => page.$("engine-list").querySelectorAll("input.engine-keyword")[i];
    const edit = (i, value) => {
      field(i).value = value;
      field(i).dispatchEvent(new page.window.Event("change", { bubbles: true }));
    };
    assert.deepEqual([field(0).value, field(1).value], ["!wp", ""]);
    edit(1, "!gh");
    assert.equal(page.$("status-msg").className, "status-msg ko");
    assert.equal(JSON.parse(page.store.getItem("pb-custom-engines"))[1].keyword, undefined);
    assert.equal(field(1).value, "", "the refused text is not left in the row");
    edit(1, "old");
    assert.equal(page.$("status-msg").textContent, page.t("msg.keywordSaved"));
    assert.equal(JSON.parse(page.store.getItem("pb-custom-engines"))[1].keyword, "!old");
    assert.equal(page.$("site-menu").querySelector('[data-site="custom:6"] .site-keyword').textContent, "!old");
    edit(0, "");
    assert.ok(!("keyword" in JSON.parse(page.store.getItem("pb-custom-engines"))[0]));
  });
});

describe("session actions", () => {
  test("found by name and other words in the page's language and in English", async () => {
    // [language, text, actions listed]
    const cases = [
      ["fr", "verr", ["lock"]],
      ["fr", "Verrouiller l’écran", ["lock"]],
      ["fr", "veille", ["suspend"]],
      ["fr", "redem", ["reboot"]],
      ["fr", "eteindre", ["poweroff"]],
      ["fr", "déconnexion", ["logout"]],
      ["fr", "lock", ["lock"]],
      ["fr", "sleep", ["suspend"]],
      ["fr", "restart", ["reboot"]],
      ["fr", "reboot", ["reboot"]],
      ["fr", "shut down", ["poweroff"]],
      ["fr", "shutdown", ["poweroff"]],
      ["fr", "power off", ["poweroff"]],
      ["fr", "log out", ["logout"]],
      ["fr", "logout", ["logout"]],
      ["fr", "sign out", ["logout"]],
      ["fr", "suspend", ["suspend"]],
      ["de", "sperren", ["lock"]],
      ["de", "herunter", ["poweroff"]],
      ["zh", "关机", ["poweroff"]],
      ["en", "lo", []],
      ["fr", "re", []],
      ["fr", "firefox", []],
      ["fr", "lockscreen please", []],
    ];
    const pages = {};
    for (const [lang, text, expected] of cases) {
      pages[lang] ||= await openPage({}, { "pb-lang": lang });
      const page = pages[lang];
      await typed(page, text);
      const rows = sections(page).filter(([head]) => head === page.t("answers.session", lang)).flatMap(([, r]) => r);
      assert.deepEqual(rows, expected.map((action) => page.t(`session.${action}`, lang)), `${lang} ${JSON.stringify(text)}`);
    }
  });

  test("the French names", async () => {
    const page = await openPage();
    const found = [];
    for (const text of ["lock", "log out", "suspend", "restart", "power off"]) {
      await typed(page, text);
      found.push(...sections(page)[0][1]);
    }
    assert.deepEqual(found, ["Verrouiller l'écran", "Se déconnecter", "Mettre en veille", "Redémarrer", "Éteindre"]);
  });

  test("never highlighted by itself: Enter searches the web; Down then Enter locks", async () => {
    const page = await openPage();
    await typed(page, "lock");
    assert.deepEqual(highlighted(page), []);
    press(page, "Enter");
    await settle();
    assert.deepEqual(page.shell.argsOf("session_action"), []);
    assert.equal(page.shell.argsOf("open_url").length, 1);
    focusSearch(page);
    await typed(page, "lock");
    press(page, "ArrowDown");
    press(page, "Enter");
    await settle();
    assert.deepEqual(page.shell.argsOf("session_action"), [{ action: "lock" }]);
    assert.equal(page.$("search-input").value, "", "done with the text: the field is emptied");
    assert.ok(page.$("search-history").classList.contains("hidden"));
    focusSearch(page);
    assert.ok(!sections(page).some(([head]) => head === page.t("answers.session")), "and so are its answers");
  });

  test("power off asks first; a second Enter in time runs it", async () => {
    mock.timers.enable({ apis: ["setTimeout"] });
    const page = await openPage();
    await typed(page, "power off");
    press(page, "ArrowDown");
    press(page, "Enter");
    await settle();
    assert.deepEqual(page.shell.argsOf("session_action"), [], "nothing happens on the first Enter");
    const asking = page.t("session.confirm").replace("{action}", page.t("session.poweroff"));
    assert.deepEqual(highlighted(page), [asking], "the row asks, still highlighted");
    mock.timers.tick(CONFIRM_MS - 1);
    press(page, "Enter");
    await settle();
    assert.deepEqual(page.shell.argsOf("session_action"), [{ action: "poweroff" }]);
  });

  /** A page whose session row for `text` asks, after Down and one Enter. */
  async function asked(text) {
    mock.timers.enable({ apis: ["setTimeout"] });
    const page = await openPage();
    await typed(page, text);
    press(page, "ArrowDown");
    press(page, "Enter");
    await settle();
    return page;
  }

  /** A click of `detail` (1: a single click, 2: a double click's second) on the highlighted row. */
  function clickRow(page, detail) {
    const row = page.$("search-history").querySelector(".history-item.active");
    row.dispatchEvent(new page.window.MouseEvent("click", { bubbles: true, cancelable: true, detail }));
  }

  test("a double click, a triple click, a held Enter or a press right after the question never confirm", async () => {
    const cases = [
      ["double click", (page) => clickRow(page, 2)],
      ["triple click", (page) => [2, 3].forEach((n) => clickRow(page, n))],
      // The key repeats at the desktop's rate once its delay has passed, for longer than the question's dead time.
      ["held Enter", (page) => {
        hold(page, "Enter");
        for (let i = 0; i < 40; i += 1) {
          mock.timers.tick(50);
          hold(page, "Enter", { repeat: true });
        }
      }],
      // A web view that does not mark repeated keys: Enter down again with no release between.
      ["held Enter, unmarked", (page) => {
        hold(page, "Enter");
        for (let i = 0; i < 40; i += 1) {
          mock.timers.tick(50);
          hold(page, "Enter");
        }
      }],
      ["fresh Enter too soon", (page) => {
        mock.timers.tick(SETTLE_MS - 100);
        press(page, "Enter");
      }],
      ["fresh click too soon", (page) => {
        mock.timers.tick(SETTLE_MS - 100);
        clickRow(page, 1);
      }],
    ];
    for (const [name, act] of cases) {
      const page = await asked("restart");
      act(page);
      await settle();
      assert.deepEqual(page.shell.argsOf("session_action"), [], name);
      mock.timers.reset();
    }
  });

  test("a fresh Enter or a single click after the dead time confirms", async () => {
    for (const [name, act] of [
      ["Enter", (page) => press(page, "Enter")],
      ["Enter after a held one was released", (page) => {
        hold(page, "Enter");
        hold(page, "Enter", { repeat: true });
        release(page, "Enter");
        press(page, "Enter");
      }],
      ["click", (page) => clickRow(page, 1)],
    ]) {
      const page = await asked("restart");
      mock.timers.tick(SETTLE_MS);
      act(page);
      await settle();
      assert.deepEqual(page.shell.argsOf("session_action"), [{ action: "reboot" }], name);
      mock.timers.reset();
    }
  });

  test("a double click on a row that asks first asks, and runs nothing", async () => {
    mock.timers.enable({ apis: ["setTimeout"] });
    const page = await openPage();
    await typed(page, "redémarrer");
    const row = page.$("search-history").querySelector(".answer-session");
    for (const detail of [1, 2]) row.dispatchEvent(new page.window.MouseEvent("click", { bubbles: true, cancelable: true, detail }));
    await settle();
    assert.deepEqual(page.shell.argsOf("session_action"), []);
    const asking = page.t("session.confirm").replace("{action}", page.t("session.reboot"));
    assert.equal(page.$("search-history").querySelector(".answer-session").textContent, asking);
  });

  test("after the time runs out the row is as before, and the next Enter asks again", async () => {
    mock.timers.enable({ apis: ["setTimeout"] });
    const page = await openPage();
    for (const [text, action] of [
      ["restart", "reboot"],
      ["log out", "logout"],
    ]) {
      await typed(page, text);
      press(page, "ArrowDown");
      press(page, "Enter");
      await settle();
      mock.timers.tick(CONFIRM_MS);
      assert.deepEqual(highlighted(page), [page.t(`session.${action}`)], text);
      press(page, "Enter");
      await settle();
      assert.deepEqual(page.shell.argsOf("session_action"), [], `${text}: asked again, not run`);
      assert.deepEqual(highlighted(page), [page.t("session.confirm").replace("{action}", page.t(`session.${action}`))]);
      mock.timers.tick(CONFIRM_MS);
    }
  });

  test("a changed text forgets the question", async () => {
    mock.timers.enable({ apis: ["setTimeout"] });
    const page = await openPage();
    await typed(page, "restart");
    press(page, "ArrowDown");
    press(page, "Enter");
    await typed(page, "restar");
    await typed(page, "restart");
    mock.timers.tick(SETTLE_MS);
    press(page, "ArrowDown");
    press(page, "Enter");
    await settle();
    assert.deepEqual(page.shell.argsOf("session_action"), []);
  });

  const refusals = [
    ["session_refused", "refus polkit", (t) => t("session.refused")],
    ["session_unavailable", "pas de logind", (t) => t("session.unavailable")],
    ["io", "texte de l'hôte", (t) => t("error.io")],
    // A word no table has: the host's text.
    ["no_such_code", "texte de l'hôte", () => "texte de l'hôte"],
  ];
  for (const [code, message, shown] of refusals) {
    test(`a refusal coded ${code} shows its reason`, async () => {
      const page = await openPage(
        {
          session_action: () => {
            throw hostFailure(code, message);
          },
        },
        { "pb-lang": "en" }
      );
      await typed(page, "suspend");
      press(page, "ArrowDown");
      press(page, "Enter");
      await settle();
      assert.deepEqual(page.shell.argsOf("session_action"), [{ action: "suspend" }]);
      assert.equal(page.$("toast").textContent, shown((k) => page.t(k, "en")));
      assert.equal(page.$("toast").className, "toast ko");
    });
  }
});

describe("the field and the list as a combobox", () => {
  test("the field names its list, which is a listbox", async () => {
    const page = await startPage();
    const input = page.$("search-input");
    assert.equal(input.getAttribute("role"), "combobox");
    assert.equal(input.getAttribute("aria-autocomplete"), "list");
    const list = page.document.getElementById(input.getAttribute("aria-controls"));
    assert.equal(list, page.$("search-history"));
    assert.equal(list.getAttribute("role"), "listbox");
  });

  test("expanded, active row and selection follow the list", async () => {
    const page = await startPage({ shell: fakeShell({ search_apps: { apps: [CALC_APP], reading: false }, calculate: { result: "8" } }), store: { "pb-history": JSON.stringify(["calc 4+4"]) } });
    const input = page.$("search-input");
    const active = () => input.getAttribute("aria-activedescendant");
    const selected = () => Array.from(page.document.querySelectorAll("[role=option][aria-selected=true]")).map((o) => o.id);
    assert.equal(input.getAttribute("aria-expanded"), "false");
    focusSearch(page);
    assert.equal(input.getAttribute("aria-expanded"), "true");
    assert.equal(active(), null);
    await typed(page, "calc 4+4");
    const options = Array.from(page.document.querySelectorAll("#search-history [role=option]"));
    assert.equal(options.length, 3, "the result, the application and the history term");
    assert.equal(new Set(options.map((o) => o.id)).size, 3, "each option has its own id");
    assert.equal(active(), options[0].id);
    assert.deepEqual(selected(), [options[0].id]);
    press(page, "ArrowDown");
    assert.equal(active(), options[1].id);
    assert.deepEqual(selected(), [options[1].id]);
    press(page, "ArrowDown");
    assert.equal(active(), options[2].id);
    press(page, "ArrowUp");
    press(page, "ArrowUp");
    press(page, "ArrowUp");
    assert.equal(active(), null, "back in the field: no active row");
    assert.deepEqual(selected(), []);
    for (const group of page.document.querySelectorAll("#search-history [role=group]")) {
      const heading = page.document.getElementById(group.getAttribute("aria-labelledby"));
      assert.ok(heading && group.contains(heading) && heading.textContent, "each section is named by its heading");
      assert.ok(group.querySelector("[role=option]"));
    }
    press(page, "ArrowDown");
    press(page, "Escape");
    assert.equal(input.getAttribute("aria-expanded"), "false");
    assert.equal(active(), null, "a hidden list has no active row");
  });

  test("a press on a row keeps the keyboard in the field", async () => {
    const page = await openPage({ calculate: { result: "8" } });
    await typed(page, "2+2*3");
    const row = page.$("search-history").querySelector("[role=option]");
    const down = new page.window.MouseEvent("mousedown", { bubbles: true, cancelable: true });
    row.dispatchEvent(down);
    assert.ok(down.defaultPrevented);
    assert.equal(row.tabIndex, -1);
    row.click();
    await settle();
    assert.deepEqual(page.shell.argsOf("copy_text"), [{ text: "8" }]);
  });
});
