// Launcher: program buttons, custom shortcuts and their settings list, icons.

import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { startPage, viewPage, closePages, settle, fakeShell, hostFailure, change, key } from "./helpers/page.js";
import { GENERIC_ICON } from "../../ui/data/apps.js";
import { createAppIcons, createAppLookup } from "../../ui/features/app-icons.js";
import { createHost } from "../../ui/host.js";
import { createLauncherView } from "../../ui/views/launcher.js";

afterEach(closePages);

const ICON = "data:image/png;base64,iVBORw0KGgo=";

/** Program names of the bar's buttons, base then custom. */
function barApps(page) {
  return Array.from(page.$("apps").querySelectorAll(".app-btn")).map((b) => b.dataset.app);
}

/** Custom buttons as [program, title]. */
function customButtons(page) {
  return Array.from(page.$("apps").querySelectorAll(".app-btn-custom")).map((b) => [b.dataset.app, b.title]);
}

/** Stored shortcuts. */
function stored(page) {
  return JSON.parse(page.store.getItem("pb-custom-apps"));
}

/** The settings list item of a custom shortcut by position among customs. */
function customItem(page, index) {
  return page.$("shortcut-list").querySelectorAll(".shortcut-item:not(.base)")[index];
}

const BASE = ["explorer.exe", "cmd.exe", "powershell.exe", "calc.exe", "notepad.exe", "taskmgr.exe"];

describe("adding a shortcut", () => {
  const programs = [
    ["chrome.exe", true],
    ["spotify", true],
    ["My App+1_beta-2", true],
    ["a".repeat(64), true],
    ["  padded.exe  ", true],
    ["a".repeat(65), false],
    ["C:\\Windows\\calc.exe", false],
    ["c:calc", false],
    ["a/b", false],
    ["", false],
    ["   ", false],
    ["café", false],
    ["rm;ls", false],
  ];
  for (const [program, ok] of programs) {
    test(`program ${JSON.stringify(program.length > 20 ? program.slice(0, 8) + "…(" + program.length + ")" : program)} is ${ok ? "accepted" : "refused"}`, async () => {
      const page = await startPage();
      page.$("shortcut-name").value = "Nom";
      page.$("shortcut-app").value = program;
      page.$("add-shortcut-btn").click();
      if (ok) {
        assert.equal(page.$("status-msg").textContent, page.t("msg.shortcutAdded"));
        assert.equal(stored(page)[0].app, program.trim());
      } else {
        assert.equal(page.$("status-msg").textContent, page.t("msg.shortcutInvalid"));
        assert.equal(page.$("status-msg").className, "status-msg ko");
        assert.equal(page.store.getItem("pb-custom-apps"), null);
        assert.equal(page.$("shortcut-app").value, program, "the field keeps its text");
      }
    });
  }

  test("an empty name is refused with the name label", async () => {
    const page = await startPage();
    page.$("shortcut-name").value = "  ";
    page.$("shortcut-app").value = "chrome.exe";
    page.$("add-shortcut-btn").click();
    assert.equal(page.$("status-msg").textContent, `${page.t("sh.name")} ?`);
  });

  test("a new shortcut is stored enabled, drawn after the base apps and in the list", async () => {
    const page = await startPage();
    page.$("shortcut-name").value = " Navigateur ";
    page.$("shortcut-app").value = "chrome.exe";
    key(page.window, page.$("shortcut-app"), "Enter");
    const [rec] = stored(page);
    assert.match(rec.id, /^\d+$/);
    assert.deepEqual([rec.name, rec.app, rec.enabled], ["Navigateur", "chrome.exe", true]);
    assert.deepEqual(barApps(page), [...BASE, "chrome.exe"]);
    assert.deepEqual(customButtons(page), [["chrome.exe", "Navigateur"]]);
    assert.equal(page.$("shortcut-name").value, "");
    assert.equal(page.$("shortcut-app").value, "");
    assert.equal(page.$("shortcut-list").querySelectorAll(".shortcut-item").length, 7);
    assert.equal(page.$("status-msg").className, "status-msg ok");
  });

  test("Enter in the name field moves to the program field", async () => {
    const page = await startPage();
    page.$("shortcut-name").focus();
    const ev = key(page.window, page.$("shortcut-name"), "Enter");
    assert.equal(ev.defaultPrevented, true);
    assert.equal(page.document.activeElement, page.$("shortcut-app"));
    assert.equal(page.$("status-msg").textContent, "", "nothing was added");
  });
});

describe("settings list", () => {
  const two = JSON.stringify([
    { id: "1", name: "Un", app: "one.exe", enabled: true },
    { id: "2", name: "Deux", app: "two.exe", enabled: true },
  ]);

  test("base apps are fixed French entries with the default badge", async () => {
    const page = await startPage({ store: { "pb-lang": "en" } });
    const bases = Array.from(page.$("shortcut-list").querySelectorAll(".shortcut-item.base"));
    assert.deepEqual(
      bases.map((b) => [b.querySelector(".shortcut-name").textContent, b.dataset.app]),
      [
        ["Explorateur", "explorer.exe"],
        ["Terminal", "cmd.exe"],
        ["PowerShell", "powershell.exe"],
        ["Calculatrice", "calc.exe"],
        ["Bloc-notes", "notepad.exe"],
        ["Gestionnaire des tâches", "taskmgr.exe"],
      ]
    );
    for (const b of bases) assert.equal(b.querySelector(".shortcut-badge").textContent, page.t("sh.default", "en"));
    assert.equal(bases[0].querySelectorAll("input, button").length, 0);
  });

  test("a custom entry has icon, two inputs, a switch and a delete button", async () => {
    const page = await startPage({ store: { "pb-custom-apps": two } });
    const item = customItem(page, 0);
    const inputs = item.querySelectorAll("input.shortcut-input");
    assert.deepEqual([inputs[0].value, inputs[0].placeholder, inputs[1].value, inputs[1].placeholder], ["Un", page.t("sh.name"), "one.exe", page.t("sh.app")]);
    assert.deepEqual([inputs[0].getAttribute("autocomplete"), inputs[1].getAttribute("spellcheck")], ["off", "false"]);
    assert.equal(item.querySelector("label.switch input[type=checkbox]").checked, true);
    assert.ok(item.querySelector("label.switch .switch-slider"));
    assert.equal(item.querySelector(".engine-del").textContent, page.t("sh.delete"));
    assert.ok(item.firstElementChild.matches("img.shortcut-icon"));
  });

  test("switching off removes the bar button and keeps the entry; on puts it back in place", async () => {
    const page = await startPage({ store: { "pb-custom-apps": two } });
    change(page.window, customItem(page, 0).querySelector("input[type=checkbox]"), false);
    assert.deepEqual(barApps(page), [...BASE, "two.exe"]);
    assert.equal(stored(page)[0].enabled, false);
    assert.equal(page.$("shortcut-list").querySelectorAll(".shortcut-item:not(.base)").length, 2);
    change(page.window, customItem(page, 0).querySelector("input[type=checkbox]"), true);
    assert.deepEqual(barApps(page), [...BASE, "one.exe", "two.exe"]);
  });

  test("an emptied name keeps the old one; a new name retitles the button", async () => {
    const page = await startPage({ store: { "pb-custom-apps": two } });
    const nameInput = customItem(page, 1).querySelectorAll("input.shortcut-input")[0];
    change(page.window, nameInput, "   ");
    assert.equal(stored(page)[1].name, "Deux");
    assert.deepEqual(customButtons(page)[1], ["two.exe", "Deux"]);
    assert.equal(nameInput.value, "   ", "the list is not redrawn under the user");
    change(page.window, nameInput, " Zwei ");
    assert.equal(stored(page)[1].name, "Zwei");
    assert.deepEqual(customButtons(page)[1], ["two.exe", "Zwei"]);
  });

  test("a program edit is stored without the add pattern; an empty one keeps the old", async () => {
    const page = await startPage({ store: { "pb-custom-apps": two } });
    const appInput = customItem(page, 0).querySelectorAll("input.shortcut-input")[1];
    change(page.window, appInput, "C:\\odd");
    assert.equal(stored(page)[0].app, "C:\\odd");
    assert.equal(customButtons(page)[0][0], "C:\\odd");
    change(page.window, appInput, "");
    assert.equal(stored(page)[0].app, "C:\\odd");
  });

  test("edits start from the stored list, not the one drawn, and touch only their own record", async () => {
    const page = await startPage({ store: { "pb-custom-apps": two } });
    // The list is not redrawn after an edit, so its entries still hold what was drawn.
    change(page.window, customItem(page, 1).querySelectorAll("input.shortcut-input")[0], "Changé avant");
    change(page.window, customItem(page, 1).querySelector("input[type=checkbox]"), false);
    change(page.window, customItem(page, 0).querySelectorAll("input.shortcut-input")[0], "Premier");
    assert.deepEqual(stored(page).map((r) => [r.name, r.enabled]), [["Premier", true], ["Changé avant", false]]);
  });

  test("deleting removes the bar button at once and redraws the list", async () => {
    const page = await startPage({ store: { "pb-custom-apps": two } });
    customItem(page, 0).querySelector(".engine-del").click();
    assert.deepEqual(barApps(page), [...BASE, "two.exe"]);
    assert.deepEqual(stored(page).map((r) => r.id), ["2"]);
    assert.equal(page.$("shortcut-list").querySelectorAll(".shortcut-item:not(.base)").length, 1);
  });

  test("only shortcuts whose enabled is true get a button; names are text", async () => {
    const apps = JSON.stringify([
      { id: "1", name: "<i>x</i>", app: "a.exe", enabled: true },
      { id: "2", name: "B", app: "b.exe", enabled: "true" },
      { id: "3", name: "C", app: "c.exe" },
    ]);
    const page = await startPage({ store: { "pb-custom-apps": apps } });
    assert.deepEqual(customButtons(page), [["a.exe", "<i>x</i>"]]);
    assert.equal(page.$("apps").querySelectorAll("i").length, 0);
  });
});

describe("starting programs", () => {
  test("a click anywhere in a button sends its program name", async () => {
    const apps = JSON.stringify([{ id: "1", name: "Navigateur", app: "firefox", enabled: true }]);
    const page = await startPage({ store: { "pb-custom-apps": apps } });
    page.$("apps").querySelector('[data-app="calc.exe"] svg line').dispatchEvent(new page.window.MouseEvent("click", { bubbles: true }));
    page.$("apps").querySelector(".app-btn-custom img").click();
    page.$("apps").click();
    assert.deepEqual(page.shell.argsOf("open_app"), [{ appName: "calc.exe" }, { appName: "firefox" }]);
  });

  test("a program that cannot start says why in the toast", async () => {
    const shell = fakeShell({
      open_app: () => {
        throw hostFailure("app_not_found", "programme introuvable");
      },
    });
    const page = await startPage({ shell });
    page.$("apps").querySelector('[data-app="notepad.exe"]').click();
    await settle();
    assert.equal(page.$("toast").textContent, "notepad.exe — programme introuvable");
    assert.equal(page.$("toast").className, "toast ko");
    assert.deepEqual(page.consoleErrors, []);
  });
});

describe("programs installed nowhere", () => {
  /** A host on which only the programs of `present` are installed. */
  const hostWith = (present) =>
    fakeShell({
      find_app: ({ appName }) => {
        if (!present.includes(appName)) throw hostFailure("app_not_found", "programme introuvable");
        return { id: appName + ".desktop", name: appName };
      },
    });
  const missing = (page) => Array.from(page.document.querySelectorAll(".app-btn.app-missing")).map((b) => b.dataset.app);

  test("their buttons are dimmed with a note in the tooltip, in the current language, and stay clickable", async () => {
    const apps = JSON.stringify([
      { id: "1", name: "Gimp", app: "gimp", enabled: true },
      { id: "2", name: "Abacus", app: "abacus", enabled: true },
    ]);
    const page = await startPage({ shell: hostWith(["explorer.exe", "cmd.exe", "calc.exe", "abacus"]), store: { "pb-custom-apps": apps } });
    await settle();
    assert.deepEqual(missing(page), ["powershell.exe", "notepad.exe", "taskmgr.exe", "gimp"]);
    const notepad = page.$("apps").querySelector('[data-app="notepad.exe"]');
    assert.equal(notepad.title, `${page.t("apps.notepad")} — ${page.t("apps.missing")}`);
    assert.equal(notepad.getAttribute("aria-disabled"), "true");
    assert.equal(page.$("apps").querySelector(".app-btn-custom.app-missing").title, `Gimp — ${page.t("apps.missing")}`);
    assert.equal(page.$("apps").querySelector('[data-app="calc.exe"]').title, page.t("apps.calc"));
    const listed = Array.from(page.$("shortcut-list").querySelectorAll(".shortcut-item.app-missing")).length;
    assert.equal(listed, 4, "the settings list dims the same programs");

    page.document.querySelector('.lang-card[data-lang="en"]').click();
    assert.equal(notepad.title, "Notepad — Program not installed");
    assert.equal(page.$("apps").querySelector('[data-app="calc.exe"]').title, "Calculator");

    notepad.click();
    assert.deepEqual(page.shell.argsOf("open_app"), [{ appName: "notepad.exe" }]);
  });

  test("the host's code decides, whatever its text says", async () => {
    const cases = [
      [hostFailure("app_not_found", "program not found"), false],
      [hostFailure("io", "programme introuvable"), true],
      ["programme introuvable", true],
      [hostFailure("dropped", "requête abandonnée"), true],
    ];
    for (const [refusal, present] of cases) {
      const shell = fakeShell({
        find_app: () => {
          throw refusal;
        },
      });
      const { installed } = await createAppLookup(createHost({ __PELLIX__: shell }))("gimp");
      assert.equal(installed, present, JSON.stringify(refusal));
    }
  });

  test("a host that cannot tell leaves every button as it is", async () => {
    const shell = fakeShell({
      find_app: () => {
        throw "commande inconnue: find_app";
      },
    });
    const page = await startPage({ shell });
    await settle();
    assert.deepEqual(missing(page), []);
    assert.equal(page.$("apps").querySelector('[data-app="notepad.exe"]').title, page.t("apps.notepad"));
  });
});

describe("what each button starts", () => {
  /** A desktop whose files, terminal and calculator are installed under these names, and nothing else. */
  const desktop = () =>
    fakeShell({
      find_app: ({ appName }) => {
        const names = { "explorer.exe": "Fichiers", "cmd.exe": "Console", "calc.exe": " Calculatrice GNOME ", gimp: "GNU Image Manipulation Program" };
        if (!Object.hasOwn(names, appName)) throw hostFailure("app_not_found", "programme introuvable");
        return { id: appName + ".desktop", name: names[appName] };
      },
    });
  const shown = (page) =>
    Array.from(page.$("shortcut-list").querySelectorAll(".shortcut-item.base")).map((b) => [b.dataset.app, b.querySelector(".shortcut-app").textContent]);

  test("the fixed list shows the application the host resolved, or that none is installed, in the page's language", async () => {
    const page = await startPage({ shell: desktop() });
    await settle();
    const missing = page.t("apps.missing", "fr");
    assert.equal(missing, "Programme non installé");
    assert.deepEqual(shown(page), [
      ["explorer.exe", "Fichiers"],
      ["cmd.exe", "Console"],
      ["powershell.exe", missing],
      ["calc.exe", "Calculatrice GNOME"],
      ["notepad.exe", missing],
      ["taskmgr.exe", missing],
    ]);
    // No Windows program name is left anywhere in the list's text.
    assert.doesNotMatch(page.$("shortcut-list").textContent, /\.exe/);

    page.document.querySelector('.lang-card[data-lang="ar"]').click();
    await settle();
    const arabic = page.t("apps.missing", "ar");
    assert.notEqual(arabic, missing);
    assert.deepEqual(shown(page).map(([, s]) => s), ["Fichiers", "Console", arabic, "Calculatrice GNOME", arabic, arabic]);
    assert.equal(page.shell.argsOf("find_app").filter((a) => a.appName === "explorer.exe").length, 1, "a redraw asks the host nothing");
  });

  test("a host that cannot tell shows nothing rather than the stored name", async () => {
    const shell = fakeShell({
      find_app: () => {
        throw hostFailure("dropped", "requête abandonnée");
      },
    });
    const page = await startPage({ shell });
    await settle();
    assert.deepEqual(shown(page).map(([, s]) => s), Array(6).fill(""));
  });

  test("a custom shortcut keeps the stored program in its field and tells what it starts when pointed at", async () => {
    const apps = JSON.stringify([
      { id: "1", name: "Dessin", app: "gimp", enabled: true },
      { id: "2", name: "Vieux", app: "notepad.exe", enabled: false },
    ]);
    const page = await startPage({ shell: desktop(), store: { "pb-custom-apps": apps } });
    await settle();
    const field = (i) => customItem(page, i).querySelectorAll("input.shortcut-input")[1];
    assert.deepEqual([field(0).value, field(0).title], ["gimp", "GNU Image Manipulation Program"]);
    assert.deepEqual([field(1).value, field(1).title], ["notepad.exe", page.t("apps.missing")]);
    change(page.window, field(1), " explorer.exe ");
    await settle();
    assert.equal(field(1).title, "Fichiers", "an edited program tells what it starts now");
    assert.equal(JSON.parse(page.store.getItem("pb-custom-apps"))[0].app, "gimp", "stored values are left as they were");
  });

  test("the host's answer decides the name: only a text counts, trimmed", async () => {
    const cases = [
      [{ id: "a.desktop", name: "Fichiers" }, "Fichiers"],
      [{ id: "a.desktop", name: "  " }, null],
      [{ id: "a.desktop", name: 7 }, null],
      [{ id: "a.desktop" }, null],
      [null, null],
    ];
    for (const [answer, name] of cases) {
      const lookup = createAppLookup(createHost({ __PELLIX__: fakeShell({ find_app: answer }) }));
      assert.deepEqual(await lookup("x"), { installed: true, name }, JSON.stringify(answer));
    }
  });
});

describe("icons", () => {
  test("the host is asked once per program; failures give the generic icon everywhere", async () => {
    const apps = JSON.stringify([{ id: "1", name: "X", app: "calc.exe", enabled: true }]);
    const page = await startPage({ store: { "pb-custom-apps": apps } });
    const asked = page.shell.argsOf("app_icon").map((a) => a.appName);
    assert.deepEqual([...new Set(asked)].sort(), [...BASE].sort());
    const before = asked.length;

    // Redraw both lists: a language switch, then a shortcut switched off and on again.
    page.document.querySelector('.lang-card[data-lang="en"]').click();
    change(page.window, customItem(page, 0).querySelector("input[type=checkbox]"), false);
    change(page.window, customItem(page, 0).querySelector("input[type=checkbox]"), true);
    await settle();
    assert.equal(page.shell.argsOf("app_icon").length, before, "redraws cost no host calls");

    for (const img of page.document.querySelectorAll(".shortcut-icon, .app-btn-icon")) {
      assert.equal(img.getAttribute("src"), GENERIC_ICON);
    }
  });

  test("a data address from the host is used; other answers count as none", async () => {
    const shell = fakeShell({ app_icon: ({ appName }) => (appName === "calc.exe" ? ICON : appName === "cmd.exe" ? "https://evil.example/x.png" : null) });
    const page = await startPage({ shell });
    const icon = (app) => {
      const items = Array.from(page.$("shortcut-list").querySelectorAll(".shortcut-item.base"));
      return items.find((i) => i.dataset.app === app).querySelector("img").getAttribute("src");
    };
    assert.equal(icon("calc.exe"), ICON);
    assert.equal(icon("cmd.exe"), GENERIC_ICON);
    assert.equal(icon("explorer.exe"), GENERIC_ICON);
  });

  test("a fixed button shows its program's own icon in place of the drawn one, and gets it back if it breaks", async () => {
    const shell = fakeShell({ app_icon: ({ appName }) => (appName === "calc.exe" ? ICON : null) });
    const page = await startPage({ shell });
    await settle();
    const calc = page.$("apps").querySelector('[data-app="calc.exe"]');
    assert.equal(calc.querySelector("img.app-btn-icon").getAttribute("src"), ICON);
    assert.ok(calc.classList.contains("has-icon"));
    assert.ok(calc.querySelector("svg"), "the drawn icon stays for a broken image");
    const cmd = page.$("apps").querySelector('[data-app="cmd.exe"]');
    assert.equal(cmd.querySelector("img"), null);
    assert.ok(!cmd.classList.contains("has-icon"));

    calc.querySelector("img").dispatchEvent(new page.window.Event("error"));
    assert.equal(calc.querySelector("img"), null);
    assert.ok(!calc.classList.contains("has-icon"));
  });

  test("an icon that fails to load becomes the generic icon, once", async () => {
    const shell = fakeShell({ app_icon: ICON });
    const page = await startPage({ shell });
    const img = page.$("shortcut-list").querySelector(".shortcut-icon");
    img.dispatchEvent(new page.window.Event("error"));
    assert.equal(img.getAttribute("src"), GENERIC_ICON);
    img.dispatchEvent(new page.window.Event("error"));
    assert.equal(img.getAttribute("src"), GENERIC_ICON);
  });

  test("a button redrawn away before its icon arrives is left alone", async () => {
    const { document, language, $ } = viewPage();
    let release;
    const view = createLauncherView(document, language, () => new Promise((resolve) => (release = resolve)));
    view.drawButtons([{ id: "1", name: "N", app: "new.exe", enabled: true }]);
    const img = $("apps").querySelector(".app-btn-icon");
    view.drawButtons([]);
    release(ICON);
    await settle();
    assert.equal(img.isConnected, false);
    assert.equal(img.getAttribute("src"), null);
  });

  test("each program's icon is asked once, even while the first answer is awaited", async () => {
    let release;
    const shell = fakeShell({ app_icon: () => new Promise((resolve) => (release = resolve)) });
    const iconOf = createAppIcons(createHost({ __PELLIX__: shell }));
    const first = iconOf("new.exe");
    const second = iconOf("new.exe");
    release(ICON);
    assert.deepEqual(await Promise.all([first, second, iconOf("new.exe")]), [ICON, ICON, ICON]);
    assert.deepEqual(shell.argsOf("app_icon"), [{ appName: "new.exe" }]);
  });

  test("the generic icon is an 18 px four-square drawing", () => {
    const svg = decodeURIComponent(GENERIC_ICON.slice("data:image/svg+xml;utf8,".length));
    assert.ok(GENERIC_ICON.startsWith("data:image/svg+xml;utf8,"));
    assert.match(svg, /width="18" height="18" viewBox="0 0 24 24"/);
    assert.match(svg, /stroke="#b791f6"/);
    assert.equal((svg.match(/<rect [^>]*width="7" height="7" rx="1.5"/g) || []).length, 4);
  });
});
