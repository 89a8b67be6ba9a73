/*
 * Installed applications as the user types: one request to the host at a
 * time, the newest text asked next, and only the answer to the newest text
 * shown. Launching from the list is not a search: the history is untouched.
 */
import { MIN_FILTER_CHARS } from "../views/search.js";
import { errorText, text } from "../text.js";

/** The well-formed entries of a host answer (`{apps, reading}`); an action's row carries its key and name. */
function matches(answer) {
  const apps = answer && Array.isArray(answer.apps) ? answer.apps : [];
  return apps
    .filter((m) => m && typeof m.id === "string" && m.id && typeof m.name === "string")
    .filter((m) => m.action === undefined || (typeof m.action === "string" && m.action && typeof m.action_name === "string"))
    .map((m) => {
      const row = { id: m.id, name: m.name, comment: typeof m.comment === "string" ? m.comment : "" };
      if (m.action) Object.assign(row, { action: m.action, actionName: m.action_name });
      return row;
    });
}

/**
 * `toast(message, ok)` reports a program that could not start, in
 * `language`, and once that the host is still reading the installed
 * applications (its answers may lack some) until a complete answer comes.
 */
export function createAppSearch({ host, language, view, toast }) {
  let newest = 0; // number of the newest text typed
  let busy = false;
  let waiting = null; // the newest text, while a request is out
  let toldReading = false;

  async function ask(query, number) {
    busy = true;
    let found;
    let reading = false;
    try {
      const answer = await host.invoke("search_apps", { query });
      found = matches(answer);
      reading = !!(answer && answer.reading === true);
    } catch (_) {
      found = [];
    }
    busy = false;
    if (reading && !toldReading) toast(() => language.t("apps.reading"), true);
    toldReading = reading;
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

    /**
     * Starts the row's program, or its action, by the entry's ID (never
     * by a name), and clears the field.
     */
    async launch(id, action = "") {
      newest += 1;
      waiting = null;
      view.setQuery("");
      view.showApps([]);
      view.hideHistory();
      try {
        await host.invoke("launch_app", { id, action: action || "" });
      } catch (err) {
        toast(() => errorText(err, language), false);
      }
    },
  };
}
