// Settings panel: language switch and the lists it redraws, theme, start at
// login, version line, legal links, minimise and always-on-top.

import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { startPage, closePages, settle, fakeShell, hostFailure, change, focusSearch } from "./helpers/page.js";

afterEach(closePages);

/** Every text the script draws itself, in one snapshot. */
function scriptTexts(page) {
  const texts = (sel) => Array.from(page.document.querySelectorAll(sel)).map((n) => n.textContent);
  return {
    groups: texts("#site-menu .site-group"),
    badges: texts("#shortcut-list .shortcut-badge"),
    deletes: texts("#shortcut-list .engine-del, #engine-list .engine-del"),
    placeholders: Array.from(page.document.querySelectorAll("#shortcut-list .shortcut-input")).map((i) => i.placeholder),
    history: texts("#search-history .history-head span, #search-history .history-clear, #search-history .history-empty"),
    about: page.$("about-text").textContent,
    footer: page.$("footnote").textContent,
  };
}

/** The same snapshot computed from the dictionaries of `lang`. */
function expectedTexts(page, lang, { engines, shortcuts }) {
  const t = (k) => page.t(k, lang);
  return {
    groups: [
      `🔎 ${t("grp.engines")}`,
      `👥 ${t("grp.social")}`,
      `🛍️ ${t("grp.market")}`,
      `🎬 ${t("grp.media")}`,
      `💬 ${t("grp.communities")}`,
      `💻 ${t("grp.tech")}`,
      `🤖 ${t("grp.ai")}`,
      ...(engines ? [`⚙️ ${t("grp.custom")}`] : []),
    ],
    badges: Array(6).fill(t("sh.default")),
    deletes: Array(shortcuts + engines).fill(t("sh.delete")),
    placeholders: Array(shortcuts).fill([t("sh.name"), t("sh.app")]).flat(),
    history: [t("history.title"), t("history.clear"), t("history.empty")],
    about: t("about.text"),
    footer: t("footer.rights"),
  };
}

describe("language", () => {
  const store = {
    "pb-custom-engines": JSON.stringify([{ id: "1", name: "E", url: "https://e.example/{q}" }]),
    "pb-custom-apps": JSON.stringify([{ id: "2", name: "S", app: "s.exe", enabled: true }]),
  };

  test("a card click marks it alone, stores the code and redraws every script-built text", async () => {
    const page = await startPage({ store });
    focusSearch(page);
    const card = (code) => page.document.querySelector(`.lang-card[data-lang="${code}"]`);

    card("en").querySelector("span").click();
    assert.equal(page.store.getItem("pb-lang"), "en");
    assert.deepEqual(
      Array.from(page.document.querySelectorAll(".lang-card.active")).map((c) => c.dataset.lang),
      ["en"]
    );
    assert.deepEqual(scriptTexts(page), expectedTexts(page, "en", { engines: 1, shortcuts: 1 }));
    assert.equal(page.$("modal-version").textContent, "v1.0.0 — pellix-toolbar", "the version line survives the switch");
    assert.equal(page.$("always-top-btn").title, page.t("top.on", "en"));
    assert.equal(page.$("weather").title, page.t("weather.title", "en"));

    card("ar").click();
    const ar = scriptTexts(page);
    assert.deepEqual(ar, expectedTexts(page, "ar", { engines: 1, shortcuts: 1 }));
    assert.notDeepEqual(ar, expectedTexts(page, "en", { engines: 1, shortcuts: 1 }), "Arabic differs from English");
    assert.equal(page.document.documentElement.getAttribute("lang"), "ar");
    assert.equal(page.document.dir, "rtl");

    card("fr").click();
    assert.deepEqual(scriptTexts(page), expectedTexts(page, "fr", { engines: 1, shortcuts: 1 }));
    assert.equal(page.document.documentElement.getAttribute("lang"), "fr");
    assert.equal(page.document.dir, "ltr");
  });

  test("a hidden history dropdown is not drawn by a language change", async () => {
    const page = await startPage();
    page.document.querySelector('.lang-card[data-lang="de"]').click();
    assert.equal(page.$("search-history").children.length, 0);
  });

  test("the speech recognition follows the language", async () => {
    const made = [];
    const page = await startPage({
      setup(w) {
        w.SpeechRecognition = class {
          constructor() {
            made.push(this);
          }
          start() {}
          abort() {}
        };
      },
    });
    page.document.querySelector('.lang-card[data-lang="ja"]').click();
    page.$("voice-btn").click();
    assert.equal(made[0].lang, "ja");
  });
});

describe("forgetting the programs used", () => {
  test("the button asks the host to forget and confirms in the toast, in the page's language", async () => {
    for (const lang of ["fr", "ar"]) {
      const page = await startPage({ store: { "pb-lang": lang } });
      const button = page.$("forget-usage-btn");
      assert.equal(button.textContent, page.t("usage.forget", lang), lang);
      if (lang === "fr") assert.equal(button.textContent, "Oublier les programmes utilisés");
      button.click();
      await settle();
      assert.deepEqual(page.shell.names().filter((n) => n === "forget_launches"), ["forget_launches"], lang);
      assert.equal(page.$("toast").className, "toast ok", lang);
      assert.equal(page.$("toast").textContent, page.t("msg.usageForgotten", lang), lang);
    }
  });

  test("a host that could not forget says so, and a language chosen after redraws it", async () => {
    const shell = fakeShell({
      forget_launches: () => {
        throw hostFailure("io", "historique des lancements: Permission denied");
      },
    });
    const page = await startPage({ shell });
    page.$("forget-usage-btn").click();
    await settle();
    assert.equal(page.$("toast").className, "toast ko");
    assert.equal(page.$("toast").textContent, page.t("msg.usageNotForgotten", "fr"));
    page.document.querySelector('.lang-card[data-lang="en"]').click();
    assert.equal(page.$("toast").textContent, "Used programs could not be forgotten.");
    assert.equal(page.$("forget-usage-btn").textContent, "Forget used programs");
  });
});

describe("theme", () => {
  test("the theme buttons set and store the theme", async () => {
    const page = await startPage();
    page.$("theme-light").click();
    assert.equal(page.document.documentElement.getAttribute("data-theme"), "light");
    assert.equal(page.store.getItem("pb-theme"), "light");
    page.$("theme-dark").click();
    assert.equal(page.document.documentElement.getAttribute("data-theme"), "dark");
    assert.equal(page.store.getItem("pb-theme"), "dark");
  });
});

describe("start at login", () => {
  /**
   * A desktop whose start at login is `state.on`; set_autostart changes it,
   * or rejects with `state.refuse` when that is set; `state.unknown` makes
   * get_autostart fail.
   */
  function desktop(state) {
    return fakeShell({
      set_autostart: ({ enabled }) => {
        if (state.refuse) throw hostFailure("io", state.refuse);
        state.on = enabled;
        return null;
      },
      get_autostart: () => {
        if (state.unknown) throw "lecture impossible";
        return state.on;
      },
    });
  }

  test("the switch stores its state and sends it", async () => {
    const page = await startPage();
    change(page.window, page.$("autostart-enable"), false);
    await settle();
    assert.equal(page.store.getItem("pb-autostart"), "off");
    change(page.window, page.$("autostart-enable"), true);
    await settle();
    assert.equal(page.store.getItem("pb-autostart"), "on");
    assert.deepEqual(page.shell.argsOf("set_autostart"), [{ enabled: true }, { enabled: false }, { enabled: true }]);
    assert.equal(page.$("toast").className, "toast hidden", "no message for a change that worked");
  });

  test("a refused change shows what the desktop does and says why in the toast", async () => {
    // Stored state, the flip, whether the desktop can still tell its state → switch and store after.
    const cases = [
      ["on", false, true, true, "on"],
      ["off", true, true, false, "off"],
      ["off", true, false, false, "off"],
      ["on", false, false, true, "on"],
    ];
    for (const lang of ["fr", "en"]) {
      for (const [stored, flip, tells, shown, kept] of cases) {
        const state = { on: stored === "on" };
        const page = await startPage({ shell: desktop(state), store: { "pb-autostart": stored, "pb-lang": lang } });
        const label = `${lang}: ${stored} → ${flip}, ${tells ? "known" : "unknown"} state`;
        state.refuse = "Permission denied (/home/u/.config/autostart/org.pellix.Toolbar.desktop)";
        state.unknown = !tells;
        change(page.window, page.$("autostart-enable"), flip);
        await settle();
        assert.equal(page.$("autostart-enable").checked, shown, label);
        assert.equal(page.store.getItem("pb-autostart"), kept, label);
        assert.equal(page.$("toast").className, "toast ko", label);
        assert.equal(page.$("toast").textContent, page.t("startup.failed", lang).replace("{reason}", page.t("error.io", lang)), label);
        assert.ok(page.$("toast").textContent.startsWith(lang === "fr" ? "Le lancement" : "Could not"), label);
        assert.deepEqual(page.errors, [], label);
      }
    }
  });

  test("a first start records what the desktop does, on or not, and tells nothing", async () => {
    // The host's answers to set_autostart and get_autostart → switch and what is stored.
    const cases = [
      ["written", null, true, true, "on"],
      ["refused", "Not a directory (/home/u/.config/autostart)", false, false, "off"],
      ["refused, state unknown", "Not a directory (/home/u/.config/autostart)", "unknown", false, null],
    ];
    for (const [label, refuse, desktopState, shown, kept] of cases) {
      const state = { on: desktopState === true, refuse, unknown: desktopState === "unknown" };
      const page = await startPage({ shell: desktop(state) });
      assert.deepEqual(page.shell.argsOf("set_autostart"), [{ enabled: true }], label);
      assert.equal(page.$("autostart-enable").checked, shown, label);
      assert.equal(page.store.getItem("pb-autostart"), kept, label);
      assert.equal(page.$("toast").className, "toast hidden", label);
    }
  });

  test("only the newest of quick flips settles the switch", async () => {
    const answers = [];
    const shell = fakeShell({
      set_autostart: () => new Promise((resolve, reject) => answers.push({ resolve, reject })),
      get_autostart: true,
    });
    const page = await startPage({ shell, store: { "pb-autostart": "on" } });
    const box = page.$("autostart-enable");
    change(page.window, box, false);
    change(page.window, box, true);
    // Answered in order, as the host does: the first refused, the second written.
    answers[0].reject("Permission denied (/x)");
    await settle();
    answers[1].resolve(null);
    await settle();
    assert.equal(box.checked, true);
    assert.equal(page.store.getItem("pb-autostart"), "on");
    assert.equal(page.$("toast").className, "toast hidden", "the wish that counts was done");
    assert.equal(shell.argsOf("get_autostart").length, 1, "only the start-up's");
  });

  test("later starts show what the desktop will do and never turn it back on", async () => {
    // Stored choice, the host's answer → the switch, and what is stored then.
    const cases = [
      ["on", false, false, "off"],
      ["off", true, true, "on"],
      ["off", false, false, "off"],
      ["garbage", false, false, "off"],
      // No clear answer: the stored choice stays and is shown.
      ["off", "not a boolean", false, "off"],
      ["on", () => { throw "lecture impossible"; }, true, "on"],
    ];
    for (const [stored, answer, shown, kept] of cases) {
      const shell = fakeShell({ get_autostart: answer });
      const page = await startPage({ shell, store: { "pb-autostart": stored } });
      const label = `${stored} / ${String(answer)}`;
      assert.deepEqual(shell.argsOf("set_autostart"), [], label);
      assert.equal(shell.argsOf("get_autostart").length, 1, label);
      assert.equal(page.$("autostart-enable").checked, shown, label);
      assert.equal(page.store.getItem("pb-autostart"), kept, label);
      assert.deepEqual(page.errors, [], label);
    }
  });
});

describe("version, about and legal line", () => {
  test("the legal year is this year and the links open through the host", async () => {
    const page = await startPage();
    assert.equal(page.$("legal-year").textContent, String(new Date().getFullYear()));
    for (const id of ["legal-tos", "legal-privacy", "legal-site"]) {
      const link = page.$(id);
      const ev = new page.window.MouseEvent("click", { bubbles: true, cancelable: true });
      link.dispatchEvent(ev);
      assert.equal(ev.defaultPrevented, true, id);
    }
    const urls = page.shell.argsOf("open_url").map((a) => a.url);
    assert.equal(urls.length, 3);
    for (const u of urls) assert.match(u, /^https:\/\//);
    assert.equal(new Set(urls).size, 3);
  });

  test("a failing legal link is ignored", async () => {
    const shell = fakeShell({
      open_url: () => {
        throw "protocole non autorisé";
      },
    });
    const page = await startPage({ shell });
    page.$("legal-site").click();
    await settle();
    assert.ok(page.$("toast").classList.contains("hidden"));
    assert.deepEqual(page.errors, []);
  });

  test("about and footer texts are written at start-up", async () => {
    const page = await startPage({ store: { "pb-lang": "es" } });
    assert.equal(page.$("about-text").textContent, page.t("about.text", "es"));
    assert.equal(page.$("footnote").textContent, page.t("footer.rights", "es"));
  });
});

describe("window buttons", () => {
  test("minimise sends its command and ignores a failure", async () => {
    const shell = fakeShell({
      minimize_window: () => {
        throw "no window";
      },
    });
    const page = await startPage({ shell });
    page.$("minimize-btn").click();
    await settle();
    assert.equal(shell.argsOf("minimize_window").length, 1);
    assert.deepEqual(page.errors, []);
  });

  test("without a tray, the first minimise tells how to come back, then hides the bar", async (t) => {
    t.mock.timers.enable({ apis: ["setTimeout"] });
    const shell = fakeShell({ tray_available: false });
    const page = await startPage({ shell, store: { "pb-lang": "de" } });
    page.$("minimize-btn").click();
    await settle();
    const toast = page.$("toast");
    assert.equal(toast.textContent, page.t("tray.missing", "de"));
    assert.match(toast.textContent, /pellix-toolbar --show/);
    assert.equal(toast.className, "toast ok");
    assert.equal(shell.argsOf("minimize_window").length, 0, "the bar stays while the message is read");
    t.mock.timers.tick(4000);
    await settle();
    assert.equal(shell.argsOf("minimize_window").length, 1);

    // Told once: the next minimise hides at once and says nothing.
    t.mock.timers.tick(4000);
    page.$("minimize-btn").click();
    await settle();
    assert.equal(shell.argsOf("minimize_window").length, 2);
    assert.equal(toast.className, "toast hidden");
  });

  test("with a tray, or when the host cannot tell, minimise hides at once without a message", async () => {
    for (const tray of [true, "?", () => { throw "pas de bus"; }]) {
      const shell = fakeShell({ tray_available: tray });
      const page = await startPage({ shell });
      page.$("minimize-btn").click();
      await settle();
      assert.equal(shell.argsOf("minimize_window").length, 1, String(tray));
      assert.equal(page.$("toast").className, "toast hidden", String(tray));
    }
  });

  test("always-on-top shows the state the host reports, and keeps it on failure", async () => {
    const answers = [false, true, "not a boolean"];
    const shell = fakeShell({
      toggle_always_on_top: () => {
        if (!answers.length) throw "window error";
        return answers.shift();
      },
    });
    const page = await startPage({ shell });
    const btn = page.$("always-top-btn");
    const state = () => [btn.classList.contains("active"), btn.title];

    btn.click();
    await settle();
    assert.deepEqual(state(), [false, "En arrière-plan"]);
    btn.click();
    await settle();
    assert.deepEqual(state(), [true, "Toujours au premier plan"]);
    btn.click(); // a non-boolean answer
    await settle();
    assert.deepEqual(state(), [true, "Toujours au premier plan"]);
    btn.click(); // a failure
    await settle();
    assert.deepEqual(state(), [true, "Toujours au premier plan"]);
  });

  test("the always-on-top title follows the language in the state the button shows", async () => {
    const answers = [false, true];
    const page = await startPage({ store: { "pb-lang": "en" }, shell: fakeShell({ toggle_always_on_top: () => answers.shift() }) });
    const btn = page.$("always-top-btn");
    assert.equal(btn.title, page.t("top.on", "en"));
    btn.click();
    await settle();
    assert.equal(btn.title, "Not always on top");
    page.document.querySelector('.lang-card[data-lang="de"]').click();
    assert.equal(btn.title, "Nicht immer im Vordergrund", "a language switch does not claim the window is on top");
    btn.click();
    await settle();
    assert.deepEqual([btn.classList.contains("active"), btn.title], [true, page.t("top.on", "de")]);
  });
});
