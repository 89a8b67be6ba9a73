/*
 * The launcher: the bar's program buttons, and the shortcuts section of the
 * settings panel (fixed programs, then the editable custom shortcuts).
 */
import { $, delegate, el, on, onEnter } from "../dom.js";
import { BASE_APPS, GENERIC_ICON } from "../data/apps.js";
import { arrowKeys, rowKeys } from "../keyboard.js";
import { text } from "../text.js";

/** The class of a button or list entry whose program is installed nowhere. */
const MISSING = "app-missing";

/**
 * `iconOf(program)` resolves with an image address for the program, or null
 * for the generic icon; `lookup(program)` with `{ installed, name }`: false
 * for a program that is installed nowhere, and the name of the application
 * it starts on this desktop, when the host knows it.
 */
export function createLauncherView(doc, language, iconOf, lookup = () => Promise.resolve({ installed: true, name: null })) {
  const box = $(doc, "apps");
  const list = $(doc, "shortcut-list");
  const nameField = $(doc, "shortcut-name");
  const appField = $(doc, "shortcut-app");
  let shortcuts = null;
  let edit = () => {};
  let remove = () => {};
  // The program buttons are one toolbar: one Tab stop, the arrows move along it.
  const refreshButtons = arrowKeys(box, ".app-btn", { axis: "horizontal" });
  rowKeys(list, ".shortcut-item");

  /** Fills an image with the program's icon, or the generic icon. */
  function applyIcon(img, app) {
    img.onerror = () => {
      if (img.getAttribute("src") !== GENERIC_ICON) img.src = GENERIC_ICON;
    };
    iconOf(app).then((icon) => {
      // An image redrawn away meanwhile is left alone.
      if (img.isConnected) img.src = icon || GENERIC_ICON;
    });
  }

  /** The tooltip of a bar button or list entry, with the missing note when it is marked. */
  function retitle(node) {
    const label = node.dataset.i18nTitle ? language.t(node.dataset.i18nTitle) : text(node.dataset.label);
    node.title = node.classList.contains(MISSING) ? `${label} — ${language.t("apps.missing")}` : label;
  }

  /** Dims a button or list entry whose program is installed nowhere; it stays clickable. */
  function markPresence(node, app) {
    lookup(app).then(({ installed }) => {
      if (installed || !node.isConnected) return;
      node.classList.add(MISSING);
      node.setAttribute("aria-disabled", "true");
      retitle(node);
    });
  }

  function retitleMissing() {
    for (const node of doc.querySelectorAll("." + MISSING)) retitle(node);
  }

  /** A text input of the shortcut list. */
  function shortcutInput(value, placeholder) {
    const input = el(doc, "input", "shortcut-input");
    input.type = "text";
    input.value = value;
    input.placeholder = placeholder;
    input.setAttribute("autocomplete", "off");
    input.setAttribute("spellcheck", "false");
    return input;
  }

  /**
   * Gives `show(text)` what `app` starts on this desktop: the application's
   * name, or the note that nothing is installed; "" while unknown. The name
   * a fixed button stores is never shown: it is the bar's own word for a role.
   */
  function showTarget(node, app, show) {
    lookup(app).then(({ installed, name }) => {
      if (node.isConnected) show(name || (installed ? "" : language.t("apps.missing")));
    });
  }

  function baseItem(base) {
    const item = el(doc, "li", "shortcut-item base");
    const icon = el(doc, "img", "shortcut-icon");
    icon.alt = "";
    const target = el(doc, "span", "shortcut-app");
    item.append(
      icon,
      el(doc, "span", "shortcut-name", base.name),
      target,
      el(doc, "span", "shortcut-badge", language.t("sh.default"))
    );
    item.dataset.label = base.name;
    item.dataset.app = base.app;
    list.append(item);
    applyIcon(icon, base.app);
    markPresence(item, base.app);
    showTarget(target, base.app, (shown) => (target.textContent = shown));
  }

  function customItem(sc) {
    const id = text(sc.id);
    const item = el(doc, "li", "shortcut-item");
    const icon = el(doc, "img", "shortcut-icon");
    icon.alt = "";
    const nameInput = shortcutInput(text(sc.name), language.t("sh.name"));
    const appInput = shortcutInput(text(sc.app), language.t("sh.app"));
    const sw = el(doc, "label", "switch");
    const check = el(doc, "input");
    check.type = "checkbox";
    check.checked = sc.enabled === true;
    check.setAttribute("role", "switch");
    check.setAttribute("aria-checked", String(check.checked));
    check.setAttribute("aria-label", language.t("aria.showInBar").replace("{name}", () => text(sc.name)));
    sw.append(check, el(doc, "span", "switch-slider"));
    const del = el(doc, "button", "engine-del", language.t("sh.delete"));
    del.type = "button";
    del.setAttribute("aria-label", language.t("aria.delete").replace("{name}", () => text(sc.name)));

    // The field keeps the user's words; pointing at it tells what they start
    // (the newest program asked about wins).
    let asked = "";
    const tellTarget = (app) => {
      asked = app;
      showTarget(appInput, app, (shown) => {
        if (asked === app) appInput.title = shown;
      });
    };
    nameInput.addEventListener("change", () => edit(id, { name: nameInput.value.trim() }));
    appInput.addEventListener("change", () => {
      edit(id, { app: appInput.value.trim() });
      if (appInput.value.trim()) tellTarget(appInput.value.trim());
    });
    check.addEventListener("change", () => {
      check.setAttribute("aria-checked", String(check.checked));
      edit(id, { enabled: check.checked });
    });
    del.addEventListener("click", () => remove(id));

    item.append(icon, nameInput, appInput, sw, del);
    item.dataset.label = text(sc.name);
    list.append(item);
    applyIcon(icon, text(sc.app));
    markPresence(item, text(sc.app));
    tellTarget(text(sc.app));
  }

  function drawList() {
    if (!list || !shortcuts) return;
    list.replaceChildren();
    for (const base of BASE_APPS) baseItem(base);
    for (const sc of shortcuts) customItem(sc);
  }
  language.onChange(drawList);
  // The language pass rewrites the fixed buttons' tooltips; the note goes back on.
  language.onChange(retitleMissing);

  return {
    /** The bar buttons of the enabled custom shortcuts, after the fixed ones. */
    drawButtons(records) {
      if (!box) return;
      for (const old of box.querySelectorAll(".app-btn-custom")) old.remove();
      for (const sc of records) {
        if (sc.enabled !== true) continue;
        const btn = el(doc, "button", "app-btn app-btn-custom");
        btn.type = "button";
        btn.dataset.app = text(sc.app);
        btn.dataset.label = text(sc.name);
        btn.title = text(sc.name);
        const img = el(doc, "img", "favicon app-btn-icon");
        img.alt = "";
        img.draggable = false;
        btn.append(img);
        box.append(btn);
        applyIcon(img, text(sc.app));
        markPresence(btn, text(sc.app));
      }
      refreshButtons();
    },
    /**
     * The fixed buttons: the program's own icon in place of the drawn one
     * when the host has it, dimmed when the program is installed nowhere.
     */
    drawFixed() {
      if (!box) return;
      for (const btn of box.querySelectorAll(".app-btn:not(.app-btn-custom)")) {
        const app = btn.dataset.app;
        if (!app) continue;
        markPresence(btn, app);
        iconOf(app).then((icon) => {
          if (!icon || btn.querySelector(".app-btn-icon")) return;
          const img = el(doc, "img", "favicon app-btn-icon");
          img.alt = "";
          img.draggable = false;
          // An icon that does not load gives the drawn one back.
          img.onerror = () => {
            img.remove();
            btn.classList.remove("has-icon");
          };
          img.src = icon;
          btn.append(img);
          btn.classList.add("has-icon");
        });
      }
    },
    /** The settings list: the fixed programs, then `records` as editable entries. */
    drawList(records) {
      shortcuts = records;
      drawList();
    },
    clearFields() {
      if (nameField) nameField.value = "";
      if (appField) appField.value = "";
    },
    /** `handler(program)` for a click anywhere in a bar button, fixed or custom. */
    bindOpen(handler) {
      delegate(box, ".app-btn", "click", (btn) => {
        if (btn.dataset.app) handler(btn.dataset.app);
      });
    },
    /** `handler({ name, app })`, both trimmed; Enter in the name field moves on to the program field. */
    bindAdd(handler) {
      if (!nameField || !appField) return;
      const add = () => handler({ name: nameField.value.trim(), app: appField.value.trim() });
      onEnter(nameField, (e) => {
        e.preventDefault();
        appField.focus();
      });
      onEnter(appField, add);
      on($(doc, "add-shortcut-btn"), "click", add);
    },
    /** `handler(id, change)` with `{ name }`, `{ app }` (trimmed, maybe empty) or `{ enabled }`. */
    bindEdit(handler) {
      edit = handler;
    },
    bindDelete(handler) {
      remove = handler;
    },
  };
}
