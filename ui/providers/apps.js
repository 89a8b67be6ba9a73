/*
 * Installed applications as a provider: features/app-search.js asks the host
 * (one request at a time, only the newest text's answer shown) and hands its
 * list over here, as the answer to the newest text asked.
 */
import { createAppSearch } from "../features/app-search.js";

/**
 * `view` is the search view (its field and list), `toast(message, ok)` says
 * why a program did not start, or that the applications are still being read.
 */
export function createAppsProvider({ host, language, view, toast }) {
  return ({ reset }) => {
    let deliver = () => {};
    const search = createAppSearch({
      host,
      language,
      toast,
      view: {
        showApps: (list) => deliver(list),
        setQuery: (value) => view.setQuery(value),
        hideHistory: () => view.hideHistory(),
      },
    });
    return {
      section: "apps",
      answer(text) {
        return new Promise((resolve) => {
          deliver = resolve;
          search.changed(text);
        });
      },
      activate(app) {
        // The field is emptied by the launch: so are its answers.
        reset();
        search.launch(app.id, app.action);
      },
    };
  };
}
