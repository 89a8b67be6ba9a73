// Search and site picker: addresses, the site table, the selected site, favicons,
// custom engines, the history dropdown and voice input.

import { test, describe, afterEach, mock } from "node:test";
import assert from "node:assert/strict";
import { pageWindow, viewPage, startPage, closePages, settle, fakeShell, hostFailure, key, focusSearch, listHeight } from "./helpers/page.js";
import { SITES, SITE_GROUPS } from "../../ui/data/sites.js";
import { siteUrl } from "../../ui/sites.js";
import { letterAvatar, setFavicon } from "../../ui/favicon.js";
import { withTerm } from "../../ui/features/search.js";
import { createPlacement } from "../../ui/features/placement.js";
import { createPickerView } from "../../ui/views/picker.js";
import { createHost } from "../../ui/host.js";
import { createStore } from "../../ui/store.js";
import { t } from "../../ui/i18n.js";

afterEach(() => {
  closePages();
  mock.timers.reset();
});

/** The page's search address split into its parts. */
function parts(address) {
  const u = new URL(address);
  return { protocol: u.protocol, path: u.pathname, search: u.search };
}

/** The SVG text inside a data address. */
function svgOf(dataUrl) {
  const prefix = "data:image/svg+xml;utf8,";
  assert.ok(dataUrl.startsWith(prefix), dataUrl);
  return decodeURIComponent(dataUrl.slice(prefix.length));
}

/** Presses the search button and lets the host's answer arrive. */
async function search(page) {
  page.$("search-btn").click();
  await settle();
}

/** Chooses a site in the picker, as the user does. */
async function chooseSite(page, id) {
  page.$("site-current").click();
  await settle();
  page.$("site-menu").querySelector(`[data-site="${id}"]`).click();
  await settle();
}

describe("siteUrl", () => {
  const engines = JSON.stringify([
    { id: "1700000000000", name: "Twice", url: "https://example.org/a/{q}/b?x={q}" },
    { id: "1700000000001", name: "Plain", url: "http://plain.example/search?term={q}" },
  ]);

  // [site, query, path, search] — the host part is the site's own.
  const cases = [
    ["google", "a b&c", "/search", "?q=a%20b%26c"],
    ["google", "", "/search", "?q="],
    ["google", "x/y?z#w", "/search", "?q=x%2Fy%3Fz%23w"],
    ["google", "$& $1 100%", "/search", "?q=%24%26%20%241%20100%25"],
    ["google", "café ☕", "/search", "?q=caf%C3%A9%20%E2%98%95"],
    ["google", "-_.!~*'()", "/search", "?q=-_.!~*'()"],
    ["instagram", "x y", "/x%20y", ""],
    ["twitch", "a/b", "/a%2Fb", ""],
    ["spotify", "daft punk", "/search/daft%20punk", ""],
    ["amazon", "usb c", "/s", "?k=usb%20c"],
    ["ebay", "lego", "/sch/i.html", "?_nkw=lego"],
    ["youtube", "lo-fi", "/results", "?search_query=lo-fi"],
    ["reddit", "q", "/search/", "?q=q"],
    ["duckduckgo", "q", "/", "?q=q"],
    ["foo", "q", "/search", "?q=q"],
    ["custom:404", "q", "/search", "?q=q"],
    ["custom:1700000000000", "a b", "/a/a%20b/b", "?x={q}"],
    ["custom:1700000000001", "k", "/search", "?term=k"],
  ];
  for (const [site, q, path, search] of cases) {
    test(`${site} with ${JSON.stringify(q)} opens ${path}${search}`, () => {
      const address = siteUrl(site, q, JSON.parse(engines));
      // URL() would normalise "{q}"; compare the tail as written.
      assert.ok(address.endsWith(path + search), address);
      assert.equal(parts(address).path, new URL("https://h" + path).pathname);
    });
  }

  test("unknown and deleted sites use Google's address", () => {
    const google = siteUrl("google", "q");
    assert.equal(siteUrl("foo", "q"), google);
    assert.equal(siteUrl("custom:1", "q"), google);
    assert.equal(siteUrl("custom:1", "q", [{ id: "2", name: "Autre", url: "https://autre.example/{q}" }]), google);
    assert.equal(siteUrl("constructor", "q"), google, "no inherited property counts as a site");
  });

  test("sites without a placeholder open their home page and drop the query", () => {
    for (const id of ["facebook", "linkedin", "netflix", "discord", "chatgpt", "claude", "gemini", "copilot", "grok", "deepseek"]) {
      assert.equal(siteUrl(id, "anything"), SITES[id], id);
      assert.ok(!SITES[id].includes("{q}"), id);
    }
  });

  test("a lone surrogate in the query does not throw", () => {
    assert.equal(siteUrl("google", "a\uD800b"), "https://www.google.com/search?q=a%EF%BF%BDb");
  });
});

describe("site table", () => {
  // id → [name, path, query key | "path" | null]: the picker's published table.
  const TABLE = {
    google: ["Google", "/search", "q"],
    bing: ["Bing", "/search", "q"],
    duckduckgo: ["DuckDuckGo", "/", "q"],
    instagram: ["Instagram", "/{q}", "path"],
    tiktok: ["TikTok", "/search", "q"],
    x: ["X", "/search", "q"],
    facebook: ["Facebook", "", null],
    reddit: ["Reddit", "/search/", "q"],
    linkedin: ["LinkedIn", "", null],
    amazon: ["Amazon", "/s", "k"],
    ebay: ["eBay", "/sch/i.html", "_nkw"],
    leboncoin: ["Leboncoin", "/recherche", "text"],
    vinted: ["Vinted", "/catalog", "search_text"],
    aliexpress: ["AliExpress", "/wholesale", "SearchText"],
    youtube: ["YouTube", "/results", "search_query"],
    twitch: ["Twitch", "/{q}", "path"],
    spotify: ["Spotify", "/search/{q}", "path"],
    netflix: ["Netflix", "", null],
    quora: ["Quora", "/search", "q"],
    discord: ["Discord", "", null],
    github: ["GitHub", "/search", "q"],
    stackoverflow: ["Stack Overflow", "/search", "q"],
    huggingface: ["Hugging Face", "/search", "q"],
    npm: ["npm", "/search", "q"],
    chatgpt: ["ChatGPT", "/", null],
    claude: ["Claude", "/", null],
    gemini: ["Gemini", "/", null],
    perplexity: ["Perplexity", "/search", "q"],
    copilot: ["Microsoft Copilot", "/", null],
    grok: ["Grok", "/", null],
    deepseek: ["DeepSeek", "/", null],
  };
  const GROUPS = [
    ["🔎 Moteurs", ["google", "bing", "duckduckgo"]],
    ["👥 Réseaux sociaux", ["instagram", "tiktok", "x", "facebook", "reddit", "linkedin"]],
    ["🛍️ Marketplace", ["amazon", "ebay", "leboncoin", "vinted", "aliexpress"]],
    ["🎬 Médias", ["youtube", "twitch", "spotify", "netflix"]],
    ["💬 Communautés", ["quora", "discord"]],
    ["💻 Tech", ["github", "stackoverflow", "huggingface", "npm"]],
    ["🤖 IA", ["chatgpt", "claude", "gemini", "perplexity", "copilot", "grok", "deepseek"]],
  ];

  test("groups, order and names match the picker's table", () => {
    // Groups carry a text key; their French title is the picker's table.
    assert.deepEqual(
      SITE_GROUPS.map((g) => [`${g.emoji} ${t(g.key, "fr")}`, g.sites.map((s) => s.id)]),
      GROUPS
    );
    for (const g of SITE_GROUPS) for (const s of g.sites) assert.equal(s.name, TABLE[s.id][0], s.id);
    assert.deepEqual(Object.keys(SITES).sort(), Object.keys(TABLE).sort());
  });

  test("every template is https with the placeholder where the table puts it", () => {
    for (const [id, [, path, query]] of Object.entries(TABLE)) {
      const template = SITES[id];
      assert.ok(template.startsWith("https://"), id);
      assert.ok(template.split("{q}").length <= 2, `${id}: {q} at most once`);
      const rest = template.slice(template.indexOf("/", "https://".length) === -1 ? template.length : template.indexOf("/", "https://".length));
      if (query === null) assert.equal(rest, path, id);
      else if (query === "path") assert.equal(rest, path, id);
      else assert.equal(rest, `${path}?${query}={q}`, id);
    }
  });

  test("special hosts and favicon domains", () => {
    const host = (id) => new URL(SITES[id].replace("{q}", "q")).hostname;
    assert.match(host("aliexpress"), /^fr\./);
    assert.match(host("spotify"), /^open\./);
    assert.match(host("deepseek"), /^chat\./);
    assert.match(host("copilot"), /^copilot\.microsoft\./);
    const domain = Object.fromEntries(SITE_GROUPS.flatMap((g) => g.sites.map((s) => [s.id, s.domain])));
    assert.equal(domain.chatgpt, "openai.com");
    assert.equal(domain.copilot, "microsoft.com");
    assert.equal(domain.gemini, "gemini.google.com");
    for (const [id, d] of Object.entries(domain)) assert.ok(d && !d.startsWith("www."), id);
  });
});

describe("search", () => {
  test("Enter and the search button search the selected site and record the term", async () => {
    const page = await startPage({ store: { "pb-site": "youtube" } });
    const input = page.$("search-input");
    input.value = "  chill beats ";
    key(page.window, input, "Enter");
    await settle();
    page.$("search-btn").click();
    await settle();
    assert.deepEqual(page.shell.argsOf("open_url"), [
      { url: "https://www.youtube.com/results?search_query=chill%20beats" },
      { url: "https://www.youtube.com/results?search_query=chill%20beats" },
    ]);
    assert.equal(input.value, "  chill beats ", "the field keeps its text");
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["chill beats"]);
  });

  test("an empty query opens the site with an empty value and records nothing", async () => {
    const page = await startPage();
    page.$("search-input").value = "   ";
    await search(page);
    assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.google.com/search?q=" }]);
    assert.equal(page.store.getItem("pb-history"), null);
  });

  test("a site without placeholder still records a non-empty query", async () => {
    const page = await startPage({ store: { "pb-site": "facebook" } });
    page.$("search-input").value = "amis";
    await search(page);
    assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.facebook.com" }]);
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["amis"]);
  });

  test("a refused address shows a bad toast with the page's text for its code", async () => {
    const shell = fakeShell({
      open_url: () => {
        throw hostFailure("bad_url", "url invalide");
      },
    });
    const page = await startPage({ shell });
    page.$("search-input").value = "x".repeat(3000);
    await search(page);
    assert.equal(page.$("toast").className, "toast ko");
    assert.equal(page.$("toast").textContent, `Rechercher / ouvrir — ${page.t("error.badUrl", "fr")}`);
  });

  test("the toast is localised", async () => {
    const shell = fakeShell({
      open_url: () => {
        throw hostFailure("bad_scheme", "protocole non autorisé");
      },
    });
    const page = await startPage({ shell, store: { "pb-lang": "en" } });
    await search(page);
    assert.equal(page.$("toast").textContent, `${page.t("search.btn", "en")} — ${page.t("error.badScheme", "en")}`);
  });
});

describe("selected site", () => {
  test("choosing a site stores it and labels the site button", async () => {
    const page = await startPage();
    await chooseSite(page, "github");
    assert.equal(page.store.getItem("pb-site"), "github");
    assert.equal(page.$("site-current-name").textContent, "GitHub");
    assert.equal(page.$("site-current-icon").getAttribute("src"), "https://icons.duckduckgo.com/ip3/github.com.ico");
  });

  test("a stored id that names no site shows the id and the product's letter", async () => {
    const page = await startPage({ store: { "pb-site": "foo" } });
    assert.equal(page.$("site-current-name").textContent, "foo");
    assert.match(svgOf(page.$("site-current-icon").getAttribute("src")), />P<\/text>/);
    await search(page);
    assert.match(page.shell.argsOf("open_url")[0].url, /google\.com\/search\?q=$/);
  });

  test("a custom engine shows its name and the favicon of its host", async () => {
    const engines = [
      { id: "5", name: "Wiki <b>", url: "https://www.wikipedia.org/w?search={q}" },
      { id: "6", name: "Broken", url: "not a url {q}" },
    ];
    const page = await startPage({ store: { "pb-custom-engines": JSON.stringify(engines), "pb-site": "custom:5" } });
    assert.equal(page.$("site-current-name").textContent, "Wiki <b>");
    assert.equal(page.$("site-current-name").children.length, 0);
    assert.equal(page.$("site-current-icon").getAttribute("src"), "https://icons.duckduckgo.com/ip3/wikipedia.org.ico");

    await chooseSite(page, "custom:6");
    assert.equal(page.$("site-current-name").textContent, "Broken");
    assert.match(svgOf(page.$("site-current-icon").getAttribute("src")), />P<\/text>/);
    page.$("search-input").value = "a";
    await search(page);
    assert.equal(page.shell.argsOf("open_url")[0].url, "not a url a", "an unparsable template still searches");
  });

  test("a deleted engine keeps its name on the button but searches with Google", async () => {
    const engines = [{ id: "5", name: "Wiki", url: "https://www.wikipedia.org/w?search={q}" }];
    const page = await startPage({ store: { "pb-custom-engines": JSON.stringify(engines) } });
    await chooseSite(page, "custom:5");
    page.$("engine-list").querySelector(".engine-del").click();
    assert.equal(page.$("site-current-name").textContent, "Wiki");
    await search(page);
    assert.match(page.shell.argsOf("open_url")[0].url, /^https:\/\/www\.google\.com\/search\?q=/);
  });
});

describe("site menu", () => {
  test("seven localised groups of 31 sites, then one entry per custom engine", async () => {
    const engines = [
      { id: "11", name: "Un", url: "https://un.example/?q={q}" },
      { id: "12", name: "Deux", url: "https://deux.example/?q={q}" },
    ];
    const page = await startPage({ store: { "pb-custom-engines": JSON.stringify(engines) } });
    const menu = page.$("site-menu");
    const heads = Array.from(menu.querySelectorAll(".site-group")).map((g) => g.textContent);
    assert.deepEqual(heads, [
      `🔎 ${page.t("grp.engines")}`,
      `👥 ${page.t("grp.social")}`,
      `🛍️ ${page.t("grp.market")}`,
      `🎬 ${page.t("grp.media")}`,
      `💬 ${page.t("grp.communities")}`,
      `💻 ${page.t("grp.tech")}`,
      `🤖 ${page.t("grp.ai")}`,
      `⚙️ ${page.t("grp.custom")}`,
    ]);
    const items = Array.from(menu.querySelectorAll(".site-item"));
    assert.equal(items.length, 33);
    assert.deepEqual(
      items.slice(-2).map((b) => [b.dataset.site, b.textContent]),
      [
        ["custom:11", "Un"],
        ["custom:12", "Deux"],
      ]
    );
    const img = items[0].querySelector("img.favicon");
    assert.equal(img.getAttribute("alt"), "");
    assert.equal(img.getAttribute("loading"), "lazy");
    assert.equal(img.getAttribute("width"), "17");
    assert.equal(menu.querySelectorAll(".site-item.active, .site-item.selected").length, 0);
  });

  test("group titles: emoji and localised name, the name alone without emoji, an unknown key as written", () => {
    const { document, language, $ } = viewPage({ store: { "pb-lang": "de" } });
    const view = createPickerView(document, language);
    const site = { id: "s", name: "S", domain: null };
    view.draw([
      { emoji: "🔎", key: "grp.engines", sites: [site] },
      { key: "grp.engines", sites: [] },
      { emoji: "🧪", key: "Labo", sites: [] },
      { key: "Labo", sites: [] },
    ]);
    const heads = () => Array.from($("site-menu").querySelectorAll(".site-group"), (g) => g.textContent);
    assert.deepEqual(heads(), [`🔎 ${t("grp.engines", "de")}`, t("grp.engines", "de"), "🧪 Labo", "Labo"]);
    language.set("ja");
    assert.equal(heads()[0], `🔎 ${t("grp.engines", "ja")}`, "a language change redraws the titles");
    assert.equal($("site-menu").querySelectorAll(".site-item").length, 1);
  });

  test("clicking an entry selects the site and closes the picker", async () => {
    const page = await startPage();
    page.$("site-current").click();
    await settle();
    page.$("site-menu").querySelector('[data-site="perplexity"]').click();
    assert.equal(page.$("site-current-name").textContent, "Perplexity");
    assert.equal(page.store.getItem("pb-site"), "perplexity");
    assert.ok(page.$("site-picker-modal").classList.contains("hidden"));
  });
});

describe("favicons", () => {
  test("three sources in order, then the letter avatar", () => {
    const { document, window } = pageWindow();
    const img = document.createElement("img");
    setFavicon(img, "www.exa mple.org");
    const seen = [img.getAttribute("src")];
    for (let i = 0; i < 3; i += 1) {
      img.dispatchEvent(new window.Event("error"));
      seen.push(img.getAttribute("src"));
    }
    assert.deepEqual(seen.slice(0, 3), [
      "https://icons.duckduckgo.com/ip3/www.exa%20mple.org.ico",
      "https://www.google.com/s2/favicons?sz=64&domain=www.exa%20mple.org",
      "https://www.exa%20mple.org/favicon.ico",
    ]);
    assert.match(svgOf(seen[3]), />E<\/text>/);
    assert.equal(img.onerror, null, "the chain ends");
  });

  test("no domain shows the letter avatar at once", () => {
    const { document } = pageWindow();
    const img = document.createElement("img");
    setFavicon(img, null);
    assert.equal(img.getAttribute("src"), letterAvatar(""));
  });

  const avatarCases = [
    ["github.com", "G"],
    ["www.reddit.com", "R"],
    ["www.", "P"],
    ["", "P"],
    [null, "P"],
    ["www", "W"],
    ["élan.fr", "É"],
  ];
  for (const [domain, letter] of avatarCases) {
    test(`letter avatar of ${JSON.stringify(domain)} is ${letter}`, () => {
      const svg = svgOf(letterAvatar(domain));
      assert.ok(svg.includes(`>${letter}</text>`), svg);
      assert.ok(svg.includes('fill="#7a2fe2"') && svg.includes('rx="7"') && svg.includes('y="21.5"'));
    });
  }
});

describe("custom engines", () => {
  const invalid = [
    ["", "https://a.example/?q={q}", (t) => `${t("engines.name")} ?`],
    ["   ", "https://a.example/?q={q}", (t) => `${t("engines.name")} ?`],
    ["A", "https://a.example/?q=", (t) => t("msg.engineInvalid")],
    ["A", "ftp://a.example/{q}", (t) => t("msg.engineInvalid")],
    ["A", "HTTPS://a.example/{q}", (t) => t("msg.engineInvalid")],
    ["A", "a.example/{q}", (t) => t("msg.engineInvalid")],
  ];
  for (const [name, url, message] of invalid) {
    test(`name ${JSON.stringify(name)} with ${JSON.stringify(url)} is refused`, async () => {
      const page = await startPage();
      page.$("engine-name").value = name;
      page.$("engine-url").value = url;
      page.$("add-engine-btn").click();
      assert.equal(page.$("status-msg").textContent, message(page.t));
      assert.equal(page.$("status-msg").className, "status-msg ko");
      assert.equal(page.store.getItem("pb-custom-engines"), null);
      assert.equal(page.$("engine-url").value, url, "the fields keep their text");
    });
  }

  test("adding stores a trimmed record, empties the fields and redraws list and menu", async () => {
    const page = await startPage();
    page.$("engine-name").value = "  Wiki ";
    page.$("engine-url").value = " http://wiki.example/?s={q} ";
    key(page.window, page.$("engine-url"), "Enter");
    const list = JSON.parse(page.store.getItem("pb-custom-engines"));
    assert.equal(list.length, 1);
    assert.match(list[0].id, /^\d+$/);
    assert.deepEqual({ name: list[0].name, url: list[0].url }, { name: "Wiki", url: "http://wiki.example/?s={q}" });
    assert.equal(page.$("engine-name").value, "");
    assert.equal(page.$("engine-url").value, "");
    assert.equal(page.$("status-msg").textContent, page.t("msg.engineAdded"));
    assert.equal(page.$("status-msg").className, "status-msg ok");
    const item = page.$("engine-list").querySelector(".engine-item");
    assert.deepEqual(
      [item.querySelector(".engine-name").textContent, item.querySelector(".engine-url").textContent, item.querySelector(".engine-del").textContent],
      ["Wiki", "http://wiki.example/?s={q}", page.t("sh.delete")]
    );
    assert.ok(page.$("site-menu").querySelector(`[data-site="custom:${list[0].id}"]`));
  });

  test("two engines added in the same millisecond get distinct ids", async () => {
    const page = await startPage();
    mock.timers.enable({ apis: ["Date"], now: 1700000000000 });
    for (const n of ["A", "B"]) {
      page.$("engine-name").value = n;
      page.$("engine-url").value = "https://x.example/{q}";
      page.$("add-engine-btn").click();
    }
    const ids = JSON.parse(page.store.getItem("pb-custom-engines")).map((e) => e.id);
    assert.deepEqual(ids, ["1700000000000", "1700000000001"]);
  });

  test("deleting the last engine shows the empty text and removes the custom group", async () => {
    const engines = [{ id: "9", name: "Seul", url: "https://seul.example/{q}" }];
    const page = await startPage({ store: { "pb-custom-engines": JSON.stringify(engines) } });
    assert.equal(page.$("site-menu").querySelectorAll(".site-group").length, 8);
    page.$("engine-list").querySelector(".engine-del").click();
    assert.equal(page.$("engine-list").textContent, page.t("engines.empty"));
    assert.equal(page.$("site-menu").querySelectorAll(".site-group").length, 7);
    assert.deepEqual(JSON.parse(page.store.getItem("pb-custom-engines")), []);
  });

  test("engine ids are compared as text", async () => {
    const engines = [
      { id: 9, name: "Nombre", url: "https://n.example/{q}" },
      { id: "10", name: "Texte", url: "https://t.example/{q}" },
    ];
    const page = await startPage({ store: { "pb-custom-engines": JSON.stringify(engines) } });
    await chooseSite(page, "custom:9");
    page.$("search-input").value = "z";
    await search(page);
    assert.equal(page.shell.argsOf("open_url")[0].url, "https://n.example/z");
    page.$("engine-list").querySelector(".engine-del").click();
    assert.deepEqual(JSON.parse(page.store.getItem("pb-custom-engines")).map((e) => e.name), ["Texte"]);
  });
});

describe("history", () => {
  test("case-insensitive dedupe keeps the latest spelling on top", () => {
    let terms = [];
    for (const term of ["Paris", "Lyon", "paris"]) terms = withTerm(terms, term);
    assert.deepEqual(terms, ["paris", "Lyon"]);
  });

  test("a sixteenth distinct term drops the oldest", () => {
    let terms = [];
    for (let i = 1; i <= 16; i += 1) terms = withTerm(terms, `t${i}`);
    assert.equal(terms.length, 15);
    assert.equal(terms[0], "t16");
    assert.equal(terms[14], "t2");
  });

  test("a search records its term in the store; non-text entries of a stored list are dropped", async () => {
    const page = await startPage({ store: { "pb-history": JSON.stringify([1, null, "ok", { a: 1 }]) } });
    page.$("search-input").value = "new";
    await search(page);
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["new", "ok"]);
  });

  test("the dropdown lists the terms as text, and an entry searches it", async () => {
    const page = await startPage({ store: { "pb-history": JSON.stringify(["<b>gras</b>", "météo"]) } });
    page.$("search-input").dispatchEvent(new page.window.FocusEvent("focus"));
    const drop = page.$("search-history");
    assert.ok(!drop.classList.contains("hidden"));
    assert.equal(drop.querySelector(".history-head span").textContent, page.t("history.title"));
    assert.equal(drop.querySelector(".history-clear").textContent, page.t("history.clear"));
    const items = Array.from(drop.querySelectorAll(".history-item"));
    assert.deepEqual(items.map((i) => i.textContent), ["<b>gras</b>", "météo"]);
    assert.equal(drop.querySelectorAll("b").length, 0);
    assert.ok(items[0].querySelector("svg"));

    items[1].click();
    await settle();
    assert.equal(page.$("search-input").value, "météo");
    assert.ok(drop.classList.contains("hidden"));
    assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.google.com/search?q=m%C3%A9t%C3%A9o" }]);
  });

  test("the dropdown shows on focus even when empty, and clearing empties it", async () => {
    const page = await startPage({ store: { "pb-history": JSON.stringify(["a"]) } });
    focusSearch(page);
    page.$("search-history").querySelector(".history-clear").click();
    assert.equal(page.store.getItem("pb-history"), null);
    assert.equal(page.$("search-history").querySelector(".history-empty").textContent, page.t("history.empty"));
    assert.equal(page.$("search-history").querySelectorAll(".history-item").length, 0);
  });

  /** The list's terms, its empty line and its clear button, as the user sees them. */
  function historyShown(page) {
    const drop = page.$("search-history");
    const empty = drop.querySelector(".history-empty");
    return {
      terms: Array.from(drop.querySelectorAll(".history-item"), (i) => i.textContent),
      empty: empty ? empty.textContent : null,
      clear: !!drop.querySelector(".history-clear"),
    };
  }

  /** Types `value` into the field: the text changes, then `input` fires. */
  function type(page, value) {
    const input = page.$("search-input");
    input.value = value;
    input.dispatchEvent(new page.window.Event("input", { bubbles: true }));
  }

  test("focus shows the whole history, whatever text an earlier search left in the field", async () => {
    mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
    const page = await startPage({ store: { "pb-history": JSON.stringify(["paris", "nice"]) } });
    const input = page.$("search-input");
    focusSearch(page);
    type(page, "lyon");
    key(page.window, input, "Enter");
    await settle();
    const all = { terms: ["lyon", "paris", "nice"], empty: null, clear: true };
    for (const left of ["lyon", "zz"]) {
      input.dispatchEvent(new page.window.FocusEvent("blur"));
      mock.timers.tick(180);
      input.value = left;
      focusSearch(page);
      assert.deepEqual(historyShown(page), all, `"${left}" left in the field`);
      page.$("search-history").querySelector(".history-clear").click();
      // Clearing what focus showed clears it all.
      assert.equal(page.store.getItem("pb-history"), null, `"${left}" left in the field`);
      page.store.setItem("pb-history", JSON.stringify(all.terms));
    }
  });

  test("typing filters the list, and Clear removes only the terms shown", async () => {
    const terms = ["Lyon", "paris", "lycée", "nice"];
    const page = await startPage({ store: { "pb-history": JSON.stringify(terms) } });
    focusSearch(page);
    type(page, "ly");
    assert.deepEqual(historyShown(page), { terms: ["Lyon", "lycée"], empty: null, clear: true });
    page.$("search-history").querySelector(".history-clear").click();
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["paris", "nice"]);
    // Nothing matches any more, while the history still has terms: nothing to clear.
    assert.deepEqual(historyShown(page), { terms: [], empty: page.t("history.noMatch"), clear: false });
    type(page, "zz");
    assert.deepEqual(historyShown(page), { terms: [], empty: page.t("history.noMatch"), clear: false });
    assert.notEqual(page.t("history.noMatch"), page.t("history.empty"));
    // Focused again, the list is whole.
    focusSearch(page);
    assert.deepEqual(historyShown(page), { terms: ["paris", "nice"], empty: null, clear: true });
  });

  test("leaving the field hides the dropdown 180 ms later", async () => {
    mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
    const page = await startPage();
    const input = page.$("search-input");
    const drop = page.$("search-history");
    input.dispatchEvent(new page.window.FocusEvent("focus"));
    input.dispatchEvent(new page.window.FocusEvent("blur"));
    mock.timers.tick(179);
    assert.ok(!drop.classList.contains("hidden"));
    mock.timers.tick(1);
    assert.ok(drop.classList.contains("hidden"));
  });

  test("focus back within 180 ms keeps the dropdown", async () => {
    mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
    const page = await startPage();
    const input = page.$("search-input");
    input.dispatchEvent(new page.window.FocusEvent("focus"));
    input.dispatchEvent(new page.window.FocusEvent("blur"));
    mock.timers.tick(100);
    input.dispatchEvent(new page.window.FocusEvent("focus"));
    mock.timers.tick(200);
    assert.ok(!page.$("search-history").classList.contains("hidden"));
  });
});

describe("window height for the dropdown", () => {
  /**
   * The placement feature alone, over the fake shell and a window standing at
   * `screenY` on a 1080 px screen, with the bar's history-up mark recorded.
   */
  function placementAt(screenY = 300, shell = fakeShell()) {
    const win = { __PELLIX__: shell, screenY, screen: { availTop: 0, availHeight: 1080 }, innerHeight: 64 };
    const marks = [];
    const placement = createPlacement({ host: createHost(win), win, bar: { setHistoryUp: (up) => marks.push(up) } });
    return { placement, shell, win, marks };
  }

  test("showing asks for the bar, the gap, the dropdown and its shadow; hiding asks for 64 once", () => {
    const { placement, shell } = placementAt();
    placement.fitHistory(120);
    placement.fitHistory(null);
    placement.fitHistory(null);
    assert.deepEqual(shell.argsOf("set_bar_height"), [{ height: 64 + 8 + 120 + 16, up: false }, { height: 64, up: false }]);
  });

  test("the dropdown's height counts at most 320 px", () => {
    const { placement, shell } = placementAt();
    placement.fitHistory(900);
    assert.deepEqual(shell.argsOf("set_bar_height"), [{ height: 64 + 8 + 320 + 16, up: false }]);
  });

  test("focusing the field shows the list and fits the window to its rendered height", async () => {
    const page = await startPage();
    listHeight(page, 120.4);
    focusSearch(page);
    assert.deepEqual(page.shell.argsOf("set_bar_height"), [{ height: 64 + 8 + 121 + 16, up: false }]);
  });

  test("from the keyboard: Tab closes the list at once, Shift+Delete forgets the highlighted term", async () => {
    const page = await startPage({ store: { "pb-history": JSON.stringify(["paris", "nice", "lyon"]) } });
    const input = page.$("search-input");
    focusSearch(page);
    assert.ok(!page.$("search-history").classList.contains("hidden"));
    key(page.window, input, "ArrowDown");
    key(page.window, input, "ArrowDown");
    const plain = key(page.window, input, "Delete");
    assert.equal(plain.defaultPrevented, false, "Delete alone edits the field");
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["paris", "nice", "lyon"]);
    const ev = new page.window.KeyboardEvent("keydown", { key: "Delete", shiftKey: true, bubbles: true, cancelable: true });
    input.dispatchEvent(ev);
    assert.equal(ev.defaultPrevented, true);
    assert.deepEqual(JSON.parse(page.store.getItem("pb-history")), ["paris", "lyon"]);
    key(page.window, input, "Tab");
    assert.ok(page.$("search-history").classList.contains("hidden"), "closed before the next Tab stop is reached");
  });

  test("clearing the history while shown fits the window to the smaller dropdown", async () => {
    const page = await startPage({ store: { "pb-history": JSON.stringify(["a", "b"]) } });
    listHeight(page, 150);
    focusSearch(page);
    listHeight(page, 60);
    page.$("search-history").querySelector(".history-clear").click();
    assert.deepEqual(page.shell.argsOf("set_bar_height"), [{ height: 238, up: false }, { height: 148, up: false }]);
  });

  for (const [panel, open, close, mode] of [
    ["the settings panel", "settings-btn", "modal-close", "settings"],
    ["the site picker", "site-current", "picker-close", "picker"],
  ]) {
    test(`opening ${panel} drops the dropdown without shrinking the panel's window`, async () => {
      mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
      const page = await startPage();
      listHeight(page, 100);
      const input = page.$("search-input");
      input.dispatchEvent(new page.window.FocusEvent("focus"));
      input.dispatchEvent(new page.window.FocusEvent("blur"));
      page.$(open).click();
      await settle();
      mock.timers.tick(180);
      await settle();
      assert.ok(page.$("search-history").classList.contains("hidden"));
      const shaping = page.shell.calls.filter((c) => ["set_bar_height", "set_ui_mode"].includes(c.cmd)).map((c) => [c.cmd, c.args]);
      assert.deepEqual(shaping, [
        ["set_ui_mode", { mode: "bar" }],
        ["set_bar_height", { height: 188, up: false }],
        ["set_ui_mode", { mode }],
      ]);

      // Back in the bar (64 px again), the same dropdown must ask for its height anew.
      page.$(close).click();
      await settle();
      focusSearch(page);
      assert.deepEqual(page.shell.argsOf("set_bar_height"), [{ height: 188, up: false }, { height: 188, up: false }]);
    });
  }

  test("a bar near the screen's bottom edge opens its list upwards and comes back to its place", async () => {
    const { placement, shell, win, marks } = placementAt(1016);
    placement.fitHistory(120);
    assert.deepEqual(marks, [true]);
    placement.fitHistory(null);
    assert.deepEqual(shell.argsOf("set_bar_height"), [{ height: 208, up: true }, { height: 64, up: true }]);
    await settle();
    assert.deepEqual(marks, [true, false]);
    // Higher on the screen, the same list hangs below the bar again.
    win.screenY = 300;
    placement.fitHistory(120);
    assert.deepEqual(shell.argsOf("set_bar_height").at(-1), { height: 208, up: false });
    assert.deepEqual(marks, [true, false, false]);
  });

  test("in the page, the list opened upwards marks the body until it closes", async () => {
    mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
    const page = await startPage();
    Object.defineProperty(page.window, "screenY", { value: 1016, configurable: true });
    Object.defineProperty(page.window.screen, "availHeight", { value: 1080, configurable: true });
    listHeight(page, 120);
    focusSearch(page);
    assert.ok(page.document.body.classList.contains("history-up"));
    page.$("search-input").dispatchEvent(new page.window.FocusEvent("blur"));
    mock.timers.tick(180);
    await settle();
    assert.deepEqual(page.shell.argsOf("set_bar_height"), [{ height: 208, up: true }, { height: 64, up: true }]);
    assert.ok(!page.document.body.classList.contains("history-up"));
  });

  test("a failing height request is ignored", async () => {
    const { placement, shell } = placementAt(
      300,
      fakeShell({
        set_bar_height: () => {
          throw "commande inconnue";
        },
      })
    );
    placement.fitHistory(100);
    placement.fitHistory(null);
    await settle();
    assert.equal(shell.argsOf("set_bar_height").length, 2);
  });
});

describe("voice input", () => {
  /** A scriptable stand-in for the web view's speech recognition. */
  function installRecognition(window, name = "SpeechRecognition", { startThrows = false } = {}) {
    const made = [];
    window[name] = class {
      constructor() {
        this.started = false;
        this.aborted = false;
        made.push(this);
      }
      start() {
        if (startThrows) throw new Error("not allowed");
        this.started = true;
      }
      abort() {
        this.aborted = true;
      }
    };
    return made;
  }

  test("without speech recognition only a bad toast appears", async () => {
    const page = await startPage();
    page.$("voice-btn").click();
    assert.equal(page.$("toast").textContent, page.t("voice.unsupported"));
    assert.equal(page.$("toast").className, "toast ko");
    assert.ok(!page.$("voice-btn").classList.contains("listening"));
  });

  test("a spoken result is trimmed into the field and searched", async () => {
    let made;
    const page = await startPage({ store: { "pb-lang": "de" }, setup: (w) => (made = installRecognition(w, "webkitSpeechRecognition")) });
    page.$("voice-btn").click();
    const rec = made[0];
    assert.deepEqual([rec.lang, rec.interimResults, rec.maxAlternatives, rec.started], ["de", false, 1, true]);
    rec.onstart();
    assert.ok(page.$("voice-btn").classList.contains("listening"));
    rec.onresult({ results: [[{ transcript: "  wetter berlin " }]] });
    await settle();
    assert.equal(page.$("search-input").value, "wetter berlin");
    assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.google.com/search?q=wetter%20berlin" }]);
    rec.onend();
    assert.ok(!page.$("voice-btn").classList.contains("listening"));
  });

  test("words said after a keyword typed alone search its site; a keyword said searches its own", async () => {
    // [field before, said, field after, address searched]
    const cases = [
      ["!yt", "Lyon gare", "!yt Lyon gare", "https://www.youtube.com/results?search_query=Lyon%20gare"],
      ["old text", "Lyon", "Lyon", "https://www.google.com/search?q=Lyon"],
      ["!yt cats", "Lyon", "Lyon", "https://www.google.com/search?q=Lyon"],
      ["!nope", "Lyon", "Lyon", "https://www.google.com/search?q=Lyon"],
      ["", "!gh pellix", "!gh pellix", "https://github.com/search?q=pellix"],
    ];
    for (const [before, said, after, url] of cases) {
      let made;
      const page = await startPage({ setup: (w) => (made = installRecognition(w)) });
      page.$("search-input").value = before;
      page.$("voice-btn").click();
      made[0].onresult({ results: [[{ transcript: said }]] });
      await settle();
      assert.equal(page.$("search-input").value, after, `${before} + ${said}`);
      assert.deepEqual(page.shell.argsOf("open_url"), [{ url }], `${before} + ${said}`);
    }
  });

  test("an empty result still opens the selected site with an empty query", async () => {
    let made;
    const page = await startPage({ setup: (w) => (made = installRecognition(w)) });
    page.$("voice-btn").click();
    made[0].onresult({ results: [] });
    await settle();
    assert.deepEqual(page.shell.argsOf("open_url"), [{ url: "https://www.google.com/search?q=" }]);
  });

  test("a second press while listening stops and aborts", async () => {
    let made;
    const page = await startPage({ setup: (w) => (made = installRecognition(w)) });
    page.$("voice-btn").click();
    made[0].onstart();
    page.$("voice-btn").click();
    assert.equal(made.length, 1, "no second recognition");
    assert.equal(made[0].aborted, true);
    assert.ok(!page.$("voice-btn").classList.contains("listening"));
    page.$("voice-btn").click();
    assert.equal(made.length, 2, "idle again: the next press listens anew");
  });

  test("an error or a failed start returns to idle", async () => {
    let made;
    const page = await startPage({ setup: (w) => (made = installRecognition(w)) });
    page.$("voice-btn").click();
    made[0].onstart();
    made[0].onerror({ error: "no-speech" });
    assert.ok(!page.$("voice-btn").classList.contains("listening"));
    page.$("voice-btn").click();
    assert.equal(made.length, 2, "idle again: the next press listens anew");

    const page2 = await startPage({ setup: (w) => (made = installRecognition(w, "SpeechRecognition", { startThrows: true })) });
    page2.$("voice-btn").click();
    assert.equal(made[0].aborted, true);
    assert.ok(!page2.$("voice-btn").classList.contains("listening"));
    page2.$("voice-btn").click();
    assert.equal(made.length, 2, "idle again: the next press tries anew");
  });

  test("events of a replaced recognition are ignored", async () => {
    let made;
    const page = await startPage({ setup: (w) => (made = installRecognition(w)) });
    page.$("voice-btn").click();
    page.$("voice-btn").click(); // pressed again before the first reported its start
    assert.equal(made.length, 2);
    assert.equal(made[0].aborted, true);
    made[1].onstart();
    made[0].onend();
    assert.ok(page.$("voice-btn").classList.contains("listening"), "the late end of the first one changes nothing");
    page.$("voice-btn").click();
    assert.equal(made[1].aborted, true, "still listening: the next press stops");
    assert.equal(made.length, 2);
  });
});
