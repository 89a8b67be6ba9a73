/*
 * What a site id means: the address a search opens, the name and favicon
 * domain shown for it, and the picker's groups. Custom engines are passed in
 * as the stored records; nothing here touches the page.
 */
import { CUSTOM_GROUP, SITES, SITE_GROUPS } from "./data/sites.js";
import { encodeQuery, text } from "./text.js";

const CUSTOM_PREFIX = "custom:";

/** The site id of a custom engine record. */
export function customSiteId(engine) {
  return CUSTOM_PREFIX + text(engine.id);
}

/** The custom engine a site id names ("custom:<id>", or the bare id), compared as text; null if none. */
function customEngine(siteId, engines) {
  const id = text(siteId);
  const bare = id.startsWith(CUSTOM_PREFIX) ? id.slice(CUSTOM_PREFIX.length) : id;
  return engines.find((e) => text(e.id) === bare) || null;
}

/** Favicon domain of a custom template: its host without a leading "www.", or null. */
export function customEngineDomain(url) {
  try {
    const name = new URL(text(url)).hostname.replace(/^www\./, "");
    return name || null;
  } catch (_) {
    return null;
  }
}

/** The address to open for site `siteId` and query `q`; unknown and deleted sites search with Google. */
export function siteUrl(siteId, q, engines = []) {
  const key = text(siteId);
  let template = "";
  if (key.startsWith(CUSTOM_PREFIX)) {
    const engine = customEngine(key, engines);
    if (engine) template = text(engine.url);
  } else if (Object.prototype.hasOwnProperty.call(SITES, key)) {
    template = SITES[key];
  }
  if (!template) template = SITES.google;
  if (!template.includes("{q}")) return template;
  // The encoded query holds no "$", so no replacement pattern can fire.
  return template.replace("{q}", encodeQuery(q));
}

/** Name and favicon domain shown for a site id: a custom engine's, a built-in site's, or the id itself. */
export function siteLabel(siteId, engines = []) {
  const engine = customEngine(siteId, engines);
  if (engine) return { name: text(engine.name), domain: customEngineDomain(engine.url) };
  for (const group of SITE_GROUPS) {
    const site = group.sites.find((s) => s.id === siteId);
    if (site) return { name: site.name, domain: site.domain };
  }
  return { name: text(siteId), domain: null };
}

/** The picker's groups: the built-in ones, then the custom engines when there are any. */
export function pickerGroups(engines = []) {
  const groups = [...SITE_GROUPS];
  if (engines.length > 0) {
    groups.push({
      ...CUSTOM_GROUP,
      sites: engines.map((e) => ({
        id: customSiteId(e),
        name: text(e.name),
        domain: customEngineDomain(e.url),
        keyword: engineKeyword(e),
      })),
    });
  }
  return groups;
}

// "!" and at least one character that is neither a space nor another "!".
const KEYWORD = /^![^\s!]\S*$/u;

/** A custom engine's stored keyword when it is a usable one, else "" (older records have none). */
function engineKeyword(engine) {
  const keyword = text(engine.keyword).toLowerCase();
  return KEYWORD.test(keyword) ? keyword : "";
}

/**
 * Every keyword in use, lower case → { siteId, name }. A custom engine's
 * wins over a built-in site's: the user chose it, and the editor refuses a
 * clash, so only a record stored before that site had a keyword can meet one.
 */
export function keywordTable(engines = []) {
  const table = new Map();
  for (const group of SITE_GROUPS) for (const site of group.sites) table.set(site.keyword, { siteId: site.id, name: site.name });
  for (const engine of engines) {
    const keyword = engineKeyword(engine);
    if (keyword) table.set(keyword, { siteId: customSiteId(engine), name: text(engine.name) });
  }
  return table;
}

/**
 * The keyword search that `query` asks for: a known keyword first, then a
 * space and some text ("!yt Lyon"). Answers { siteId, name, keyword, query }
 * with the text after the keyword, or null: a keyword alone, an unknown one,
 * or one anywhere but first is no keyword search.
 */
export function keywordSearch(query, engines = []) {
  const match = /^(!\S+)\s+(\S[\s\S]*)$/u.exec(text(query).trim());
  if (!match) return null;
  const keyword = match[1].toLowerCase();
  const site = keywordTable(engines).get(keyword);
  return site ? { ...site, keyword, query: match[2].trim() } : null;
}

/**
 * A keyword typed in the engines editor for the engine `ownId` (null for a
 * new one): { keyword } as stored ("" for none; the leading "!" added when
 * left out), or { error } with "empty" ("!" alone), "invalid" (a space or a
 * second "!" in it) or "taken" (another site's or engine's).
 */
export function checkKeyword(raw, engines = [], ownId = null) {
  const typed = text(raw).trim();
  if (!typed) return { keyword: "" };
  const keyword = (typed.startsWith("!") ? typed : "!" + typed).toLowerCase();
  if (keyword === "!") return { error: "empty" };
  if (!KEYWORD.test(keyword)) return { error: "invalid" };
  const others = engines.filter((e) => ownId == null || text(e.id) !== text(ownId));
  if (keywordTable(others).has(keyword)) return { error: "taken" };
  return { keyword };
}
