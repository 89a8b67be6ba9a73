/* The custom engines section of the settings panel: the three fields and the list. */
import { $, el, on, onEnter } from "../dom.js";
import { rowKeys } from "../keyboard.js";
import { text } from "../text.js";

export function createEnginesView(doc, language) {
  const nameInput = $(doc, "engine-name");
  const urlInput = $(doc, "engine-url");
  const keywordInput = $(doc, "engine-keyword");
  const list = $(doc, "engine-list");
  let engines = null;
  let remove = () => {};
  rowKeys(list, ".engine-item");
  let setKeyword = () => {};

  /** An engine's keyword, edited in place: Enter or leaving the field hands it over. */
  function keywordField(engine) {
    const input = el(doc, "input", "engine-keyword");
    input.type = "text";
    input.value = text(engine.keyword);
    input.placeholder = "!…";
    input.autocomplete = "off";
    input.spellcheck = false;
    input.setAttribute("aria-label", `${language.t("engines.keyword")} — ${text(engine.name)}`);
    const submit = () => {
      if (input.value.trim() !== text(engine.keyword)) setKeyword(engine.id, input.value);
    };
    onEnter(input, submit);
    input.addEventListener("change", submit);
    return input;
  }

  function draw() {
    if (!list || !engines) return;
    list.replaceChildren();
    if (engines.length === 0) {
      list.append(el(doc, "li", "engine-empty", language.t("engines.empty")));
      return;
    }
    for (const engine of engines) {
      const item = el(doc, "li", "engine-item");
      const del = el(doc, "button", "engine-del", language.t("sh.delete"));
      del.type = "button";
      del.setAttribute("aria-label", language.t("aria.delete").replace("{name}", () => text(engine.name)));
      del.addEventListener("click", () => remove(engine.id));
      item.append(
        el(doc, "span", "engine-name", text(engine.name)),
        el(doc, "span", "engine-url", text(engine.url)),
        keywordField(engine),
        del
      );
      list.append(item);
    }
  }
  language.onChange(draw);

  return {
    /** Draws the stored engine records. */
    draw(records) {
      engines = records;
      draw();
    },
    clearFields() {
      if (nameInput) nameInput.value = "";
      if (urlInput) urlInput.value = "";
      if (keywordInput) keywordInput.value = "";
    },
    /**
     * `handler({ name, url, keyword })`, trimmed, for the add button and
     * Enter in any field (the keyword is optional: "" when left empty).
     */
    bindAdd(handler) {
      if (!nameInput || !urlInput) return;
      const add = () =>
        handler({ name: nameInput.value.trim(), url: urlInput.value.trim(), keyword: keywordInput ? keywordInput.value.trim() : "" });
      onEnter(nameInput, add);
      onEnter(urlInput, add);
      onEnter(keywordInput, add);
      on($(doc, "add-engine-btn"), "click", add);
    },
    /** `handler(id)` for an entry's delete button. */
    bindDelete(handler) {
      remove = handler;
    },
    /** `handler(id, keyword)` when an entry's keyword was edited. */
    bindKeyword(handler) {
      setKeyword = handler;
    },
  };
}
