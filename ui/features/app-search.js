/*
 * Installed applications as the user types: one request to the host at a
 * time, the newest text asked next, and only the answer to the newest text
 * shown. Launching from the list is not a search: the history is untouched.
 */
import { MIN_FILTER_CHARS } from "../views/search.js";
import { errorText, text } from "../text.js";

/** The well-formed entries of a host answer. */
function matches(answer) {
  if (!Array.isArray(answer)) return [];
  return answer
    .filter((m) => m && typeof m.id === "string" && m.id && typeof m.name === "string")
    .map((m) => ({ id: m.id, name: m.name, comment: typeof m.comment === "string" ? m.comment : "" }));
}

/** `toast(message, ok)` reports a program that could not start, in `language`. */
export function createAppSearch({ host, language, view, toast }) {
  let newest = 0; // number of the newest text typed
  let busy = false;
  let waiting = null; // the newest text, while a request is out

  async function ask(query, number) {
    busy = true;
    let found;
    try {
      found = matches(await host.invoke("search_apps", { query }));
    } catch (_) {
      found = [];
    }
    busy = false;
    if (number === newest) view.showApps(found);
    if (waiting) {
      const next = waiting;
      waiting = null;
      ask(next.query, next.number);
    }
  }

  return {
    /** The field's text changed. */
    changed(query) {
      newest += 1;
      if ([...text(query)].length < MIN_FILTER_CHARS) {
        waiting = null;
        view.showApps([]);
      } else if (busy) {
        waiting = { query, number: newest };
      } else {
        ask(query, newest);
      }
    },

    /** Starts an application of the list and clears the field. */
    async launch(id) {
      newest += 1;
      waiting = null;
      view.setQuery("");
      view.showApps([]);
      view.hideHistory();
      try {
        await host.invoke("open_app", { appName: id });
      } catch (err) {
        toast(() => errorText(err, language), false);
      }
    },
  };
}
