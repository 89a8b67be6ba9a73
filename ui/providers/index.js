/*
 * Answers in the search field. Each provider is one module that answers for
 * the field's text with rows for its own section of the list; this module
 * asks all of them at every change and hands each answer to the list as it
 * comes, so that a slow provider never holds back the others, and an answer
 * to an older text never replaces the answer to a newer one.
 *
 * A provider: { section, answer(text) → rows or a promise of rows,
 * activate(row, press) } (`press.repeated`: the press goes on from an
 * earlier one, a key held down or a double click's second click). A row: { key, text (or a function giving it in the page's
 * language), hint?, icon?, domain?, auto? }; `auto` rows are highlighted by
 * themselves when they come first (Enter acts on them). The applications'
 * rows are application records and drawn as such.
 */

/** The list's sections, top to bottom; the history comes after them. */
export const SECTIONS = Object.freeze(["calc", "keyword", "session", "apps"]);

const isPromise = (value) => !!value && typeof value.then === "function";
const rowsOf = (value) => (Array.isArray(value) ? value.filter((row) => row && typeof row === "object") : []);

/**
 * Wraps `ask(text)` (a promise) so that one request is out at a time: a text
 * typed meanwhile waits, a newer one replacing it (the replaced one answers
 * null at once). A failed request answers null.
 */
export function oneAtATime(ask) {
  let busy = false;
  let waiting = null;

  function run(text, resolve) {
    busy = true;
    Promise.resolve()
      .then(() => ask(text))
      .then(resolve, () => resolve(null))
      .finally(() => {
        busy = false;
        if (waiting) {
          const next = waiting;
          waiting = null;
          run(next.text, next.resolve);
        }
      });
  }

  return (text) =>
    new Promise((resolve) => {
      if (!busy) {
        run(text, resolve);
        return;
      }
      if (waiting) waiting.resolve(null);
      waiting = { text, resolve };
    });
}

/**
 * The providers of the list. `makers` are functions of `{ refresh, reset,
 * close, clear }` that each give one provider: `refresh()` asks that
 * provider again for the current text (a row whose text changed), `reset()`
 * empties the answers, `close()` hides the list, `clear()` does all that to
 * the field too (after an action that is done with the text).
 *
 * `view.showSections({ section: rows }, { open })` draws the answers given
 * (`open`: the list may open for them), `view.ageSection(section)` marks a
 * section's rows as answering an older text until its new answer arrives;
 * `view.setQuery(text)` and `view.hideHistory()` are the field's and list's.
 */
export function createAnswers({ view, makers }) {
  let newest = 0;
  let current = "";
  const providers = new Map();

  /** Asks one provider; a synchronous answer is returned, a later one drawn when it comes, if still the newest. */
  function ask(provider, text, number) {
    let answer;
    try {
      answer = provider.answer(text);
    } catch (_) {
      answer = [];
    }
    if (!isPromise(answer)) return rowsOf(answer);
    view.ageSection(provider.section);
    answer.then(
      (rows) => {
        if (number === newest) view.showSections({ [provider.section]: rowsOf(rows) }, { open: true });
      },
      () => {
        if (number === newest) view.showSections({ [provider.section]: [] }, { open: true });
      }
    );
    return null;
  }

  const answers = {
    /** The field's text changed: every provider is asked for it. */
    changed(text) {
      newest += 1;
      current = text;
      const now = {};
      for (const provider of providers.values()) {
        const rows = ask(provider, text, newest);
        if (rows) now[provider.section] = rows;
      }
      view.showSections(now, { open: true });
    },
    /** Acts on a row of `section`, chosen by `press` ({ repeated }). */
    activate(section, row, press = {}) {
      const provider = providers.get(section);
      if (provider) provider.activate(row, press);
    },
  };

  for (const make of makers) {
    const provider = make({
      refresh() {
        const rows = ask(provider, current, newest);
        if (rows) view.showSections({ [provider.section]: rows }, { open: false });
      },
      reset: () => answers.changed(""),
      close: () => view.hideHistory(),
      clear() {
        view.setQuery("");
        answers.changed("");
        view.hideHistory();
      },
    });
    providers.set(provider.section, provider);
  }
  return answers;
}
