/* Custom search engines: adding and deleting them, their keywords, and drawing them in the settings list and the site picker. */
import { newId } from "../ids.js";
import { checkKeyword, keywordTable, pickerGroups } from "../sites.js";
import { text } from "../text.js";

const KEYWORD_MESSAGES = { empty: "msg.keywordEmpty", invalid: "msg.keywordInvalid", taken: "msg.keywordTaken" };

/** `status(message, ok)` reports in the settings panel. */
export function createEngines({ store, language, view, picker, status }) {
  function draw(list) {
    view.draw(list);
    picker.draw(pickerGroups(list));
  }

  /** The settings panel's text for a refused keyword, naming the site that has it when taken. */
  function refusal(error, keyword, engines) {
    const typed = text(keyword).trim();
    const shown = typed.startsWith("!") ? typed : "!" + typed;
    const owner = keywordTable(engines).get(shown.toLowerCase());
    return language
      .t(KEYWORD_MESSAGES[error])
      .replace("{keyword}", () => shown)
      .replace("{site}", () => (owner ? owner.name : ""));
  }

  return {
    draw: () => draw(store.customEngines),

    add({ name, url, keyword = "" }) {
      if (!name) {
        status(language.t("engines.name") + " ?", false);
        return;
      }
      if (!url.includes("{q}") || !(url.startsWith("https://") || url.startsWith("http://"))) {
        status(language.t("msg.engineInvalid"), false);
        return;
      }
      const list = store.customEngines;
      const checked = checkKeyword(keyword, list);
      if (checked.error) {
        status(refusal(checked.error, keyword, list), false);
        return;
      }
      const record = { id: newId(list, Date.now()), name, url };
      // Engines without a keyword are stored as before.
      if (checked.keyword) record.keyword = checked.keyword;
      list.push(record);
      store.customEngines = list;
      view.clearFields();
      draw(list);
      status(language.t("msg.engineAdded"), true);
    },

    /** Gives an engine a new keyword, or none for an empty one; a refused one leaves the stored keyword as it was. */
    setKeyword(id, keyword) {
      const list = store.customEngines;
      const engine = list.find((e) => text(e.id) === text(id));
      if (!engine) return;
      const checked = checkKeyword(keyword, list, id);
      if (checked.error) {
        status(refusal(checked.error, keyword, list), false);
        draw(list);
        return;
      }
      if (checked.keyword) engine.keyword = checked.keyword;
      else delete engine.keyword;
      store.customEngines = list;
      draw(list);
      status(language.t("msg.keywordSaved"), true);
    },

    /** Deletes an engine by id (compared as text). A selected one keeps its label but searches with Google. */
    remove(id) {
      const list = store.customEngines.filter((e) => text(e.id) !== text(id));
      store.customEngines = list;
      draw(list);
    },
  };
}
