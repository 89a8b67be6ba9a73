/* Searching: the selected site, the query sent to it, and the history of searched terms. */
import { keywordSearch, siteLabel, siteUrl } from "../sites.js";
import { errorText, text } from "../text.js";

const HISTORY_LIMIT = 15;

/** `terms` with `term` first, dropping entries equal to it regardless of letter case, 15 at most. */
export function withTerm(terms, term) {
  const lower = term.toLowerCase();
  return [term, ...terms.filter((h) => h.toLowerCase() !== lower)].slice(0, HISTORY_LIMIT);
}

/** `toast(message, ok)` reports a refused search. */
export function createSearch({ host, store, language, view, toast }) {
  const search = {
    /**
     * Searches the field's text on the selected site, or `target.query` on
     * `target.site` (a keyword search), and remembers the field's non-empty
     * text: a keyword search is kept with its keyword, to be run again as one.
     */
    async run(target = null) {
      const q = view.query();
      if (q) store.history = withTerm(store.history, q);
      view.hideHistory();
      const url = target ? siteUrl(target.site, target.query, store.customEngines) : siteUrl(store.site, q, store.customEngines);
      try {
        await host.invoke("open_url", { url });
      } catch (err) {
        toast(() => language.t("search.btn") + " — " + errorText(err, language), false);
      }
    },

    /**
     * Searches the field's text as the search button does: a leading
     * keyword ("!yt Lyon") searches its site, as its row in the list does.
     */
    submit() {
      const found = keywordSearch(view.query(), store.customEngines);
      return search.run(found && { site: found.siteId, query: found.query });
    },

    /**
     * Searches what was said: after a keyword typed alone in the field
     * ("!yt", then "Lyon" said), on that keyword's site.
     */
    hear(said) {
      const typed = view.query();
      const found = typed && said && keywordSearch(`${typed} ${said}`, store.customEngines);
      view.setQuery(found && found.query === said ? `${typed} ${said}` : said);
      return search.submit();
    },

    /** Makes `siteId` the selected site and labels the site button with it. */
    select(siteId) {
      store.site = text(siteId);
      view.showSite(siteLabel(store.site, store.customEngines));
    },

    showHistory: () => view.showHistory(store.history),

    /** Searches a term of the history again, a keyword search on its site. */
    pick(term) {
      view.setQuery(term);
      search.submit();
    },

    /** Removes `shown`, the terms the list shows: the whole history, or those the typed text matched. */
    clearHistory(shown) {
      const gone = new Set(shown);
      const kept = store.history.filter((term) => !gone.has(term));
      if (kept.length === 0) store.reset("history");
      else store.history = kept;
      view.drawHistory(kept);
    },
  };
  return search;
}
