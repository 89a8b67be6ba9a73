/*
 * Searching a site by its keyword: "!yt Lyon" offers, first and
 * highlighted, a search for "Lyon" on YouTube. The built-in sites' keywords
 * are in data/sites.js; custom engines carry their own.
 */
import { keywordSearch, siteLabel } from "../sites.js";

/** `search(target)` runs a search on `target.site` for `target.query`. */
export function createKeywordProvider({ store, language, search }) {
  return () => ({
    section: "keyword",
    answer(text) {
      const engines = store.customEngines;
      const found = keywordSearch(text, engines);
      if (!found) return [];
      const { domain } = siteLabel(found.siteId, engines);
      return [
        {
          key: found.siteId,
          text: () =>
            language
              .t("answers.keyword")
              .replace("{q}", () => found.query)
              .replace("{site}", () => found.name),
          icon: "site",
          domain,
          site: found.siteId,
          query: found.query,
          auto: true,
        },
      ];
    },
    activate(row) {
      search({ site: row.site, query: row.query });
    },
  });
}
