/* Custom search engines: adding and deleting them, and drawing them in the settings list and the site picker. */
import { newId } from "../ids.js";
import { pickerGroups } from "../sites.js";
import { text } from "../text.js";

/** `status(message, ok)` reports in the settings panel. */
export function createEngines({ store, language, view, picker, status }) {
  function draw(list) {
    view.draw(list);
    picker.draw(pickerGroups(list));
  }

  return {
    draw: () => draw(store.customEngines),

    add({ name, url }) {
      if (!name) {
        status(language.t("engines.name") + " ?", false);
        return;
      }
      if (!url.includes("{q}") || !(url.startsWith("https://") || url.startsWith("http://"))) {
        status(language.t("msg.engineInvalid"), false);
        return;
      }
      const list = store.customEngines;
      list.push({ id: newId(list, Date.now()), name, url });
      store.customEngines = list;
      view.clearFields();
      draw(list);
      status(language.t("msg.engineAdded"), true);
    },

    /** Deletes an engine by id (compared as text). A selected one keeps its label but searches with Google. */
    remove(id) {
      const list = store.customEngines.filter((e) => text(e.id) !== text(id));
      store.customEngines = list;
      draw(list);
    },
  };
}
