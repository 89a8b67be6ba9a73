/*
 * Starting programs, the custom shortcuts (adding, editing, switching and
 * deleting them), and forgetting which programs were used.
 */
import { APP_NAME_PATTERN } from "../data/apps.js";
import { newId } from "../ids.js";
import { errorText, text } from "../text.js";

/**
 * `status(message, ok)` reports in the settings panel; `toast(message, ok)`
 * tells why a program did not start, and whether usage was forgotten.
 */
export function createLauncher({ host, store, language, view, status, toast }) {
  function draw(list) {
    view.drawList(list);
    view.drawButtons(list);
  }

  return {
    /** Draws the bar buttons (the fixed ones get their icons) and the settings list from the store. */
    draw() {
      view.drawFixed();
      draw(store.customApps);
    },

    open(app) {
      host.invoke("open_app", { appName: app }).catch((err) => toast(() => `${app} — ${errorText(err, language)}`, false));
    },

    add({ name, app }) {
      if (!name) {
        status(language.t("sh.name") + " ?", false);
        return;
      }
      if (!APP_NAME_PATTERN.test(app)) {
        status(language.t("msg.shortcutInvalid"), false);
        return;
      }
      const list = store.customApps;
      list.push({ id: newId(list, Date.now()), name, app, enabled: true });
      store.customApps = list;
      view.clearFields();
      draw(list);
      status(language.t("msg.shortcutAdded"), true);
    },

    /**
     * Applies `{ name }`, `{ app }` or `{ enabled }` to one shortcut; an empty
     * name or program keeps the old one. The settings list is left as the
     * user is typing in it; the bar buttons follow.
     */
    edit(id, change) {
      const list = store.customApps;
      const rec = list.find((r) => text(r.id) === text(id));
      if (rec) {
        if (change.name) rec.name = change.name;
        if (change.app) rec.app = change.app;
        if ("enabled" in change) rec.enabled = change.enabled;
        store.customApps = list;
      }
      view.drawButtons(store.customApps);
    },

    /** Has the host forget which programs were launched (they rank the search), and says so. */
    forgetUsage() {
      return host.invoke("forget_launches").then(
        () => toast(() => language.t("msg.usageForgotten"), true),
        () => toast(() => language.t("msg.usageNotForgotten"), false)
      );
    },

    remove(id) {
      const list = store.customApps.filter((r) => text(r.id) !== text(id));
      store.customApps = list;
      draw(list);
    },
  };
}
