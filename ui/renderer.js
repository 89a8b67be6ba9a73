/*
 * Pellix Toolbar — controller of the bar page.
 *
 * Runs after i18n.js (which provides the globals `t` and `applyLang`). Everything
 * lives inside one function scope so that no name here can clash with a global of
 * i18n.js. In the browser the start-up sequence runs as soon as the script is
 * evaluated; when a CommonJS `module` exists (Node tests) the functions and tables
 * are exported instead and nothing starts by itself.
 */
(function () {
  "use strict";

  // ---------------------------------------------------------------------------
  // Host access: the only code that touches the shell's injected interface.
  // ---------------------------------------------------------------------------

  /** The shell's script interface, or null when the page runs without it. */
  function shell() {
    return (typeof window !== "undefined" && window.__PELLIX__) || null;
  }

  /**
   * Calls a shell operation and always hands back a promise, even when the
   * interface is missing or throws synchronously.
   */
  function callShell(name, args) {
    const s = shell();
    if (!s || typeof s[name] !== "function") return Promise.reject("interface indisponible: " + name);
    try {
      return Promise.resolve(s[name](...args));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  const host = {
    /** Sends a host command; resolves with its JSON answer, rejects with its error text. */
    invoke: (command, args) => callShell("invoke", [command, args || {}]),
    /** The window's outer position in physical pixels. */
    outerPosition: () => callShell("outerPosition", []),
    /** Physical pixels per logical pixel. */
    scaleFactor: () => callShell("scaleFactor", []),
    /** Moves the window to a logical position. */
    setPosition: (x, y) => callShell("setPosition", [x, y]),
  };

  // ---------------------------------------------------------------------------
  // Fixed tables
  // ---------------------------------------------------------------------------

  const BAR_HEIGHT = 64;
  const HISTORY_GAP = 8;
  const HISTORY_MAX_HEIGHT = 320;
  const HISTORY_SHADOW = 16;
  const HISTORY_LIMIT = 15;
  const HISTORY_HIDE_DELAY = 180;
  const TOAST_MS = 3500;
  const STATUS_MS = 6000;
  const STATS_INTERVAL = 5000;
  const WEATHER_INTERVAL = 900000;
  const DEFAULT_CITY = "Paris";
  const PRODUCT_INITIAL = "P";
  const STATS_FAILED = "CPU -- · RAM --";
  const TOP_ON_TITLE = "Toujours au premier plan";
  const TOP_OFF_TITLE = "En arrière-plan";

  /** Search address templates of the built-in sites. */
  const SITES = Object.freeze({
    google: "https://www.google.com/search?q={q}",
    bing: "https://www.bing.com/search?q={q}",
    duckduckgo: "https://duckduckgo.com/?q={q}",
    instagram: "https://www.instagram.com/{q}",
    tiktok: "https://www.tiktok.com/search?q={q}",
    x: "https://x.com/search?q={q}",
    facebook: "https://www.facebook.com",
    reddit: "https://www.reddit.com/search/?q={q}",
    linkedin: "https://www.linkedin.com",
    amazon: "https://www.amazon.fr/s?k={q}",
    ebay: "https://www.ebay.fr/sch/i.html?_nkw={q}",
    leboncoin: "https://www.leboncoin.fr/recherche?text={q}",
    vinted: "https://www.vinted.fr/catalog?search_text={q}",
    aliexpress: "https://fr.aliexpress.com/wholesale?SearchText={q}",
    youtube: "https://www.youtube.com/results?search_query={q}",
    twitch: "https://www.twitch.tv/{q}",
    spotify: "https://open.spotify.com/search/{q}",
    netflix: "https://www.netflix.com",
    quora: "https://www.quora.com/search?q={q}",
    discord: "https://discord.com",
    github: "https://github.com/search?q={q}",
    stackoverflow: "https://stackoverflow.com/search?q={q}",
    huggingface: "https://huggingface.co/search?q={q}",
    npm: "https://www.npmjs.com/search?q={q}",
    chatgpt: "https://chatgpt.com/",
    claude: "https://claude.ai/",
    gemini: "https://gemini.google.com/",
    perplexity: "https://www.perplexity.ai/search?q={q}",
    copilot: "https://copilot.microsoft.com/",
    grok: "https://grok.com/",
    deepseek: "https://chat.deepseek.com/",
  });

  /** Groups of the site picker in menu order, each site with its favicon domain. */
  const CATEGORIES = Object.freeze([
    {
      label: "🔎 Moteurs",
      sites: [
        { id: "google", name: "Google", domain: "google.com" },
        { id: "bing", name: "Bing", domain: "bing.com" },
        { id: "duckduckgo", name: "DuckDuckGo", domain: "duckduckgo.com" },
      ],
    },
    {
      label: "👥 Réseaux sociaux",
      sites: [
        { id: "instagram", name: "Instagram", domain: "instagram.com" },
        { id: "tiktok", name: "TikTok", domain: "tiktok.com" },
        { id: "x", name: "X", domain: "x.com" },
        { id: "facebook", name: "Facebook", domain: "facebook.com" },
        { id: "reddit", name: "Reddit", domain: "reddit.com" },
        { id: "linkedin", name: "LinkedIn", domain: "linkedin.com" },
      ],
    },
    {
      label: "🛍️ Marketplace",
      sites: [
        { id: "amazon", name: "Amazon", domain: "amazon.fr" },
        { id: "ebay", name: "eBay", domain: "ebay.fr" },
        { id: "leboncoin", name: "Leboncoin", domain: "leboncoin.fr" },
        { id: "vinted", name: "Vinted", domain: "vinted.fr" },
        { id: "aliexpress", name: "AliExpress", domain: "aliexpress.com" },
      ],
    },
    {
      label: "🎬 Médias",
      sites: [
        { id: "youtube", name: "YouTube", domain: "youtube.com" },
        { id: "twitch", name: "Twitch", domain: "twitch.tv" },
        { id: "spotify", name: "Spotify", domain: "spotify.com" },
        { id: "netflix", name: "Netflix", domain: "netflix.com" },
      ],
    },
    {
      label: "💬 Communautés",
      sites: [
        { id: "quora", name: "Quora", domain: "quora.com" },
        { id: "discord", name: "Discord", domain: "discord.com" },
      ],
    },
    {
      label: "💻 Tech",
      sites: [
        { id: "github", name: "GitHub", domain: "github.com" },
        { id: "stackoverflow", name: "Stack Overflow", domain: "stackoverflow.com" },
        { id: "huggingface", name: "Hugging Face", domain: "huggingface.co" },
        { id: "npm", name: "npm", domain: "npmjs.com" },
      ],
    },
    {
      label: "🤖 IA",
      sites: [
        { id: "chatgpt", name: "ChatGPT", domain: "openai.com" },
        { id: "claude", name: "Claude", domain: "claude.ai" },
        { id: "gemini", name: "Gemini", domain: "gemini.google.com" },
        { id: "perplexity", name: "Perplexity", domain: "perplexity.ai" },
        { id: "copilot", name: "Microsoft Copilot", domain: "microsoft.com" },
        { id: "grok", name: "Grok", domain: "grok.com" },
        { id: "deepseek", name: "DeepSeek", domain: "deepseek.com" },
      ],
    },
  ]);

  const CUSTOM_GROUP_LABEL = "⚙️ Personnalisés";

  /** French group names and the keys of their localised titles. */
  const GROUP_KEYS = Object.freeze({
    Moteurs: "grp.engines",
    "Réseaux sociaux": "grp.social",
    Marketplace: "grp.market",
    Médias: "grp.media",
    Communautés: "grp.communities",
    Tech: "grp.tech",
    IA: "grp.ai",
    Personnalisés: "grp.custom",
  });

  /** The six fixed launcher buttons, in bar order. */
  const BASE_APPS = Object.freeze([
    { app: "explorer.exe", name: "Explorateur", key: "apps.explorer" },
    { app: "cmd.exe", name: "Terminal", key: "apps.terminal" },
    { app: "powershell.exe", name: "PowerShell", key: "apps.powershell" },
    { app: "calc.exe", name: "Calculatrice", key: "apps.calc" },
    { app: "notepad.exe", name: "Bloc-notes", key: "apps.notepad" },
    { app: "taskmgr.exe", name: "Gestionnaire des tâches", key: "apps.taskmgr" },
  ]);

  /** Program names a new shortcut may use (the host applies the same characters). */
  const APP_NAME_PATTERN = /^[A-Za-z0-9._+\- ]{1,64}$/;

  const GENERIC_ICON =
    "data:image/svg+xml;utf8," +
    encodeURIComponent(
      '<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 24 24" fill="none" stroke="#b791f6" stroke-width="1.8">' +
        '<rect x="3" y="3" width="7" height="7" rx="1.5"/>' +
        '<rect x="14" y="3" width="7" height="7" rx="1.5"/>' +
        '<rect x="3" y="14" width="7" height="7" rx="1.5"/>' +
        '<rect x="14" y="14" width="7" height="7" rx="1.5"/>' +
        "</svg>"
    );

  /** WMO weather codes of the fallback provider and the emoji shown for them. */
  const WEATHER_ICON_MAP = Object.freeze({
    0: "☀️",
    1: "🌤️",
    2: "⛅",
    3: "☁️",
    45: "🌫️",
    48: "🌫️",
    51: "🌦️",
    53: "🌦️",
    80: "🌦️",
    55: "🌧️",
    56: "🌧️",
    57: "🌧️",
    61: "🌧️",
    63: "🌧️",
    65: "🌧️",
    66: "🌧️",
    67: "🌧️",
    81: "🌧️",
    71: "🌨️",
    73: "🌨️",
    85: "🌨️",
    75: "❄️",
    77: "❄️",
    86: "❄️",
    82: "⛈️",
    95: "⛈️",
    96: "⛈️",
    99: "⛈️",
  });
  const WEATHER_ICON_UNKNOWN = "🌡️";

  const GEOCODING_URL = "https://geocoding-api.open-meteo.com/v1/search";
  const FORECAST_URL = "https://api.open-meteo.com/v1/forecast";

  const FAVICON_SOURCES = [
    (d) => "https://icons.duckduckgo.com/ip3/" + d + ".ico",
    (d) => "https://www.google.com/s2/favicons?sz=64&domain=" + d,
    (d) => "https://" + d + "/favicon.ico",
  ];

  /** Languages of the settings panel, in card order. */
  const LANG_LIST = Object.freeze([
    { code: "fr", name: "Français", file: "fr.webp" },
    { code: "en", name: "English", file: "en.webp" },
    { code: "es", name: "Español", file: "es.webp" },
    { code: "de", name: "Deutsch", file: "de.webp" },
    { code: "pt", name: "Português", file: "pt.webp" },
    { code: "zh", name: "中文", file: "zh.webp" },
    { code: "hi", name: "हिन्दी", file: "hi.webp" },
    { code: "ar", name: "العربية", file: "ar.webp" },
    { code: "ru", name: "Русский", file: "ru.webp" },
    { code: "id", name: "Bahasa Indonesia", file: "id.webp" },
    { code: "ja", name: "日本語", file: "ja.webp" },
    { code: "it", name: "Italiano", file: "it.webp" },
    { code: "tr", name: "Türkçe", file: "tr.webp" },
    { code: "ko", name: "한국어", file: "ko.webp" },
    { code: "nl", name: "Nederlands", file: "nl.svg" },
    { code: "pl", name: "Polski", file: "pl.svg" },
    { code: "vi", name: "Tiếng Việt", file: "vi.svg" },
  ]);

  /** Where the legal links lead when the markup gives no web address of its own. */
  const LEGAL_LINKS = Object.freeze({
    "legal-tos": "https://pellix.app/conditions",
    "legal-privacy": "https://pellix.app/confidentialite",
    "legal-site": "https://pellix.app/",
  });

  // ---------------------------------------------------------------------------
  // UI settings store
  // ---------------------------------------------------------------------------

  /** Reads a store value; null when absent or when the storage is unusable. */
  function storeGet(key) {
    try {
      return localStorage.getItem(key);
    } catch (_) {
      return null;
    }
  }

  /** Writes a store value; a full or missing storage loses the write silently. */
  function storeSet(key, value) {
    try {
      localStorage.setItem(key, String(value));
    } catch (_) {
      /* nothing else to keep it in */
    }
  }

  /** Removes a store value. */
  function storeRemove(key) {
    try {
      localStorage.removeItem(key);
    } catch (_) {
      /* ignore */
    }
  }

  /** A stored JSON array; anything else reads as an empty list. */
  function readList(key) {
    const raw = storeGet(key);
    if (raw == null) return [];
    try {
      const value = JSON.parse(raw);
      return Array.isArray(value) ? value : [];
    } catch (_) {
      return [];
    }
  }

  /** Stores a list as JSON. */
  function writeList(key, list) {
    storeSet(key, JSON.stringify(list));
  }

  /** Records of a stored list; entries that are not objects are dropped so they cannot break drawing. */
  function readRecords(key) {
    return readList(key).filter((r) => r !== null && typeof r === "object" && !Array.isArray(r));
  }

  /** A value shown or compared as text; null and undefined become "". */
  function text(value) {
    return value == null ? "" : String(value);
  }

  // ---------------------------------------------------------------------------
  // Page state, read once when the script is evaluated
  // ---------------------------------------------------------------------------

  const storedTheme = storeGet("pb-theme");
  // A theme the stylesheet does not know would leave the page without colours.
  let theme = storedTheme === "light" || storedTheme === "dark" ? storedTheme : "dark";
  let lang = storeGet("pb-lang") || "fr";
  let transparency = storeGet("pb-transparency") || "0";
  let alwaysTop = true;
  let currentSite = storeGet("pb-site") || "google";
  let autostart = storeGet("pb-autostart") !== "off";
  let weatherEnabled = storeGet("pb-weather-enabled") !== "off";
  let savedBarPos = null;
  let dragState = null;
  let dragStarting = null;
  let toastTimer = null;
  let historyHideTimer = null;
  let askedBarHeight = BAR_HEIGHT;
  /** The settings panel's version line once the host has told it; null before. */
  let versionLine = null;
  /** Whether the open history list hangs above the bar (a bar near the screen's bottom edge). */
  let historyUp = false;
  let recognition = null;
  let listening = false;
  let statsTimer = null;
  let weatherTimer = null;
  const APP_ICON_CACHE = new Map();

  // ---------------------------------------------------------------------------
  // Small helpers
  // ---------------------------------------------------------------------------

  /** The element with the given id. */
  function $(id) {
    return document.getElementById(id);
  }

  /** Binds an event on an element by id; a missing element is skipped so one bad id cannot stop the page. */
  function on(id, type, handler) {
    const node = $(id);
    if (node) node.addEventListener(type, handler);
    return node;
  }

  /** Sets an element's text by id. */
  function setText(id, value) {
    const node = $(id);
    if (node) node.textContent = value;
  }

  /** The localised text of a key in the current language. */
  function tr(key) {
    return typeof t === "function" ? t(key, lang) : key;
  }

  /** The text of a command error (the bridge rejects with a plain string). */
  function errorText(err) {
    if (typeof err === "string") return err;
    if (err && typeof err.message === "string") return err.message;
    return text(err);
  }

  /** Creates an element with optional class names and text. */
  function el(tag, className, content) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (content != null) node.textContent = content;
    return node;
  }

  /** Whether a panel, toast or dropdown is currently displayed. */
  function isShown(id) {
    const node = $(id);
    return !!node && !node.classList.contains("hidden");
  }

  /** Shows or hides an element through its `hidden` class. */
  function setShown(id, shown) {
    const node = $(id);
    if (node) node.classList.toggle("hidden", !shown);
  }

  /** Shows or hides the bar while a panel takes its place. */
  function setBarHidden(hidden) {
    const bar = document.querySelector(".bar");
    if (bar) bar.classList.toggle("hidden-by-modal", hidden);
  }

  /** Whether Enter was pressed outside an input method composition. */
  function isEnter(e) {
    return e.key === "Enter" && !e.isComposing;
  }

  /** encodeURIComponent that survives lone surrogates instead of throwing. */
  function encodeQuery(q) {
    const s = text(q);
    try {
      return encodeURIComponent(s);
    } catch (_) {
      return encodeURIComponent(s.replace(/[\uD800-\uDFFF]/g, "\uFFFD"));
    }
  }

  /** A decimal text without exponent, as the forecast service expects. */
  function plainDecimal(n) {
    const s = String(n);
    if (!/e/i.test(s)) return s;
    return n.toFixed(20).replace(/\.?0+$/, "");
  }

  /** A fresh id: the creation time in ms, bumped when a record of the same ms exists. */
  function newId(list) {
    const taken = new Set(list.map((r) => text(r.id)));
    let n = Date.now();
    while (taken.has(String(n))) n += 1;
    return String(n);
  }

  /** Reads the window's position in logical pixels; rejects if either read fails. */
  async function readLogicalPosition() {
    const pos = await host.outerPosition();
    const scale = Number(await host.scaleFactor());
    const x = Number(pos && pos.x);
    const y = Number(pos && pos.y);
    if (!(scale > 0) || !Number.isFinite(x) || !Number.isFinite(y)) throw new Error("position illisible");
    return { x: x / scale, y: y / scale };
  }

  // ---------------------------------------------------------------------------
  // Theme, transparency, language
  // ---------------------------------------------------------------------------

  /** The language cards, built from LANG_LIST when the markup has none. */
  function langCards() {
    const grid = $("settings-lang-grid");
    if (!grid) return [];
    let cards = grid.querySelectorAll(".lang-card");
    if (cards.length === 0) {
      for (const l of LANG_LIST) {
        const card = el("button", "lang-card");
        card.type = "button";
        card.dataset.lang = l.code;
        const flag = el("img");
        flag.src = "assets/flags/" + l.file;
        flag.alt = "";
        flag.width = 24;
        flag.height = 16;
        card.append(flag, el("span", null, l.name));
        grid.append(card);
      }
      cards = grid.querySelectorAll(".lang-card");
    }
    return Array.from(cards);
  }

  /** Marks the card of the current language as the active one. */
  function markLangCards() {
    for (const card of langCards()) card.classList.toggle("active", card.dataset.lang === lang);
  }

  /** Applies `theme` to the root and marks the card of `lang`. */
  function applyTheme() {
    document.documentElement.setAttribute("data-theme", theme);
    markLangCards();
  }

  /** Bar opacity for a stored transparency text: integer per cent, non-numbers 0, clamped to 0..40. */
  function opacityFor(value) {
    let v = parseInt(text(value), 10);
    if (!Number.isFinite(v)) v = 0;
    v = Math.min(40, Math.max(0, v));
    // (100 - v) / 100 prints as a short decimal, where 1 - v / 100 may not.
    return (100 - v) / 100;
  }

  /** Applies `transparency` to the bar's background. */
  function applyTransparency() {
    document.documentElement.style.setProperty("--bar-opacity", String(opacityFor(transparency)));
  }

  /** Applies `lang` to every keyed text and redraws every list the script builds. */
  function applyLanguageUI() {
    if (typeof applyLang === "function") applyLang(lang);
    // The version line carries a text key for the case where the host
    // never answered; once known, the version must survive a language switch.
    if (versionLine) setText("modal-version", versionLine);
    setText("about-text", tr("about.text"));
    setText("footnote", tr("footer.rights"));
    buildSiteMenu();
    renderShortcutList();
    renderCustomEngines();
    if (isShown("search-history")) renderHistory();
  }

  /** Switches the page language and remembers it. */
  function setLanguage(code) {
    lang = code;
    storeSet("pb-lang", lang);
    applyLanguageUI();
    markLangCards();
  }

  // ---------------------------------------------------------------------------
  // Toast and status line
  // ---------------------------------------------------------------------------

  /** Shows a good or bad toast for 3500 ms; a newer toast restarts the time. */
  function showToast(msg, ok) {
    const toast = $("toast");
    if (!toast) return;
    toast.textContent = text(msg);
    toast.className = "toast " + (ok ? "ok" : "ko");
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => {
      toastTimer = null;
      toast.className = "toast hidden";
    }, TOAST_MS);
  }

  /** Shows a message in the settings status line; each message clears the line 6000 ms after it. */
  function showMsg(msg, ok) {
    const line = $("status-msg");
    if (!line) return;
    line.textContent = text(msg);
    line.className = "status-msg " + (ok ? "ok" : "ko");
    setTimeout(() => {
      line.textContent = "";
      line.className = "status-msg";
    }, STATUS_MS);
  }

  // ---------------------------------------------------------------------------
  // Window height while the history dropdown hangs below the bar
  // ---------------------------------------------------------------------------

  /** Whether either panel is displayed. */
  function panelOpen() {
    return isShown("site-picker-modal") || isShown("settings-modal");
  }

  /**
   * Asks the host for a window height, only when it differs from the last one asked.
   * The direction is chosen when the list opens and kept until it closes, so that the
   * host can tell where the bar is inside the taller window.
   */
  function askBarHeight(height) {
    if (height === askedBarHeight) return;
    if (askedBarHeight === BAR_HEIGHT && height > BAR_HEIGHT) {
      historyUp = listWouldLeaveScreen(height);
      document.body.classList.toggle("history-up", historyUp);
    }
    askedBarHeight = height;
    const up = historyUp;
    const asked = host.invoke("set_bar_height", { height, up }).catch(() => {});
    if (height === BAR_HEIGHT) {
      historyUp = false;
      // Back to the bar alone: the bar is the whole window either way.
      Promise.resolve(asked).then(() => {
        if (askedBarHeight === BAR_HEIGHT) document.body.classList.remove("history-up");
      });
    }
  }

  /** True when a window of `height` grown downwards from the bar would cross the screen's bottom edge. */
  function listWouldLeaveScreen(height) {
    const scr = window.screen || {};
    const top = Number(scr.availTop) || 0;
    const bottom = top + (Number(scr.availHeight) || Number(scr.height) || 0);
    const barTop = Number(window.screenY) || 0;
    return bottom > 0 && barTop + height > bottom && barTop - (height - BAR_HEIGHT) >= top;
  }

  /** Window height that shows the bar plus the dropdown and its shadow. */
  function historyWindowHeight() {
    const drop = $("search-history");
    const h = drop ? Math.ceil(drop.getBoundingClientRect().height) || 0 : 0;
    return BAR_HEIGHT + HISTORY_GAP + Math.min(Math.max(h, 0), HISTORY_MAX_HEIGHT) + HISTORY_SHADOW;
  }

  /** Fits the window to the dropdown's current state (no request while a panel owns the window). */
  function fitWindowToHistory() {
    if (panelOpen()) return;
    askBarHeight(isShown("search-history") ? historyWindowHeight() : BAR_HEIGHT);
  }

  /** Hides the dropdown for a panel: the panel's UI mode reshapes the window and restore_bar brings 64 px back. */
  function dropHistoryForPanel() {
    clearTimeout(historyHideTimer);
    historyHideTimer = null;
    setShown("search-history", false);
    askedBarHeight = BAR_HEIGHT;
  }

  // ---------------------------------------------------------------------------
  // Panels
  // ---------------------------------------------------------------------------

  /** Notes the bar's logical position; a failed read keeps the previous one. */
  async function saveBarPos() {
    try {
      savedBarPos = await readLogicalPosition();
    } catch (_) {
      /* keep the previous position */
    }
  }

  /** Opens the site picker in the picker UI mode. */
  async function openSitePicker() {
    setShown("settings-modal", false);
    dropHistoryForPanel();
    await saveBarPos();
    buildSiteMenu();
    setBarHidden(true);
    host.invoke("set_ui_mode", { mode: "picker" }).catch(() => {});
    setShown("site-picker-modal", true);
  }

  /** Closes the site picker and, unless the settings panel is open, brings the bar back. */
  function closeSitePicker() {
    setShown("site-picker-modal", false);
    if (isShown("settings-modal")) return;
    setBarHidden(false);
    if (savedBarPos) host.invoke("restore_bar", { x: savedBarPos.x, y: savedBarPos.y }).catch(() => {});
  }

  /** Opens the settings panel in the settings UI mode. */
  async function openModal() {
    setShown("site-picker-modal", false);
    dropHistoryForPanel();
    await saveBarPos();
    setShown("settings-modal", true);
    setBarHidden(true);
    try {
      await host.invoke("set_ui_mode", { mode: "settings" });
    } catch (_) {
      /* the panel still works in whatever window it has */
    }
  }

  /** Closes the settings panel and, unless the site picker is open, brings the bar back. */
  async function closeModal() {
    setShown("settings-modal", false);
    if (isShown("site-picker-modal")) return;
    setBarHidden(false);
    if (!savedBarPos) return;
    try {
      await host.invoke("restore_bar", { x: savedBarPos.x, y: savedBarPos.y });
    } catch (_) {
      /* ignored */
    }
  }

  /** Escape closes the settings panel first, else the site picker. */
  function onEscape(e) {
    if (e.key !== "Escape") return;
    if (isShown("settings-modal")) closeModal();
    else if (isShown("site-picker-modal")) closeSitePicker();
  }

  // ---------------------------------------------------------------------------
  // Dragging the bar
  // ---------------------------------------------------------------------------

  /** Starts a drag with the primary button once the window's position is known. */
  async function onDragPointerDown(e) {
    if (e.button !== 0) return;
    e.preventDefault();
    const handle = e.currentTarget;
    // Captured at once, so the release reaches the handle even if the pointer
    // leaves it while the window position is still being read.
    if (handle && typeof handle.setPointerCapture === "function" && e.pointerId != null) {
      try {
        handle.setPointerCapture(e.pointerId);
      } catch (_) {
        /* the pointer is already gone; its release cancels the start below */
      }
    }
    const token = {};
    dragStarting = token;
    let start;
    try {
      start = await readLogicalPosition();
    } catch (_) {
      if (dragStarting === token) dragStarting = null;
      return;
    }
    // The button may have been released while the position was being read.
    if (dragStarting !== token) return;
    dragStarting = null;
    dragState = { winX: start.x, winY: start.y, startX: e.screenX, startY: e.screenY };
  }

  /** Moves the window by the pointer's travel since the drag started, one request per event. */
  function onDragPointerMove(e) {
    if (!dragState) return;
    const x = dragState.winX + (e.screenX - dragState.startX);
    const y = dragState.winY + (e.screenY - dragState.startY);
    host.setPosition(x, y).catch(() => {});
  }

  /** Ends a drag and stores where the window now is. */
  async function onDragPointerEnd() {
    dragStarting = null;
    if (!dragState) return;
    dragState = null;
    try {
      const pos = await readLogicalPosition();
      await host.invoke("set_bar_position", { x: pos.x, y: pos.y });
    } catch (_) {
      /* the next drag stores a position again */
    }
  }

  /** Binds the drag handle. */
  function setupDrag() {
    const handle = document.querySelector(".drag-handle");
    if (!handle) return;
    handle.addEventListener("pointerdown", onDragPointerDown);
    handle.addEventListener("pointermove", onDragPointerMove);
    handle.addEventListener("pointerup", onDragPointerEnd);
    handle.addEventListener("pointercancel", onDragPointerEnd);
  }

  // ---------------------------------------------------------------------------
  // Search and site picker
  // ---------------------------------------------------------------------------

  /** The stored custom engines (records only). */
  function getCustomEngines() {
    return readRecords("pb-custom-engines");
  }

  /** The custom engine with the given id, compared as text. */
  function findCustomEngine(id) {
    return getCustomEngines().find((e) => text(e.id) === text(id)) || null;
  }

  /** Favicon domain of a custom template: its host without a leading "www.", or null. */
  function customEngineDomain(url) {
    try {
      const name = new URL(text(url)).hostname.replace(/^www\./, "");
      return name || null;
    } catch (_) {
      return null;
    }
  }

  /** The built-in site record of `id`, or a record named `id` without a domain. */
  function siteInfo(id) {
    for (const group of CATEGORIES) {
      const site = group.sites.find((s) => s.id === id);
      if (site) return site;
    }
    return { id, name: text(id), domain: null };
  }

  /** The address to open for site `engine` and query `q`. */
  function getSiteUrl(engine, q) {
    const key = text(engine);
    let template = "";
    if (key.startsWith("custom:")) {
      const eng = findCustomEngine(key.slice("custom:".length));
      if (eng) template = text(eng.url);
    } else if (Object.prototype.hasOwnProperty.call(SITES, key)) {
      template = SITES[key];
    }
    if (!template) template = SITES.google;
    if (!template.includes("{q}")) return template;
    // The encoded query holds no "$", so no replacement pattern can fire.
    return template.replace("{q}", encodeQuery(q));
  }

  /** Searches the field's text on the selected site. */
  async function doSearch() {
    const input = $("search-input");
    const q = input ? input.value.trim() : "";
    if (q) pushHistory(q);
    hideHistory();
    try {
      await host.invoke("open_url", { url: getSiteUrl(currentSite, q) });
    } catch (err) {
      showToast(tr("search.btn") + " — " + errorText(err), false);
    }
  }

  /** Makes `id` the selected site, labels the site button and closes the picker. */
  function selectSite(id) {
    currentSite = text(id);
    storeSet("pb-site", currentSite);
    const nameEl = $("site-current-name");
    const iconEl = $("site-current-icon");
    const bare = currentSite.startsWith("custom:") ? currentSite.slice("custom:".length) : currentSite;
    const eng = findCustomEngine(bare);
    let name;
    let domain;
    if (eng) {
      name = text(eng.name);
      domain = customEngineDomain(eng.url);
    } else {
      const site = siteInfo(currentSite);
      name = site.name;
      domain = site.domain;
    }
    if (nameEl) nameEl.textContent = name;
    if (iconEl) setFavicon(iconEl, domain);
    closeSitePicker();
  }

  /** Title of a site group: its emoji and the localised name, or the label as written. */
  function groupTitle(label) {
    const s = text(label);
    const space = s.indexOf(" ");
    const emoji = space >= 0 ? s.slice(0, space) : "";
    const name = space >= 0 ? s.slice(space + 1) : s;
    if (!Object.prototype.hasOwnProperty.call(GROUP_KEYS, name)) return s;
    const title = tr(GROUP_KEYS[name]);
    return emoji ? emoji + " " + title : title;
  }

  /** Rebuilds the site picker's list: the built-in groups, then the custom engines. */
  function buildSiteMenu() {
    const menu = $("site-menu");
    if (!menu) return;
    menu.replaceChildren();
    const groups = CATEGORIES.map((g) => ({ label: g.label, sites: g.sites }));
    const engines = getCustomEngines();
    if (engines.length > 0) {
      groups.push({
        label: CUSTOM_GROUP_LABEL,
        sites: engines.map((e) => ({ id: "custom:" + text(e.id), name: text(e.name), domain: customEngineDomain(e.url) })),
      });
    }
    for (const group of groups) {
      menu.append(el("div", "site-group", groupTitle(group.label)));
      for (const site of group.sites) {
        const item = el("button", "site-item");
        item.type = "button";
        item.dataset.site = site.id;
        const img = el("img", "favicon");
        img.alt = "";
        img.width = 17;
        img.height = 17;
        img.setAttribute("loading", "lazy");
        setFavicon(img, site.domain);
        item.append(img, el("span", null, site.name));
        item.addEventListener("click", () => selectSite(site.id));
        menu.append(item);
      }
    }
  }

  /** Loads a favicon into `img`, trying three services, then the letter avatar. */
  function setFavicon(img, domain) {
    img.onload = null;
    if (!domain) {
      img.onerror = null;
      img.src = letterAvatar(domain);
      return;
    }
    const d = encodeQuery(domain);
    let index = 0;
    img.onerror = () => {
      index += 1;
      if (index < FAVICON_SOURCES.length) {
        img.src = FAVICON_SOURCES[index](d);
      } else {
        img.onerror = null;
        img.src = letterAvatar(domain);
      }
    };
    img.src = FAVICON_SOURCES[0](d);
  }

  /** Escapes a text for use inside SVG markup. */
  function escapeXml(s) {
    return s.replace(/[&<>"']/g, (c) => "&#" + c.charCodeAt(0) + ";");
  }

  /** A 32 × 32 SVG data address showing the domain's initial on the brand violet. */
  function letterAvatar(domain) {
    const rest = text(domain).replace(/^www\./, "");
    const letter = rest ? Array.from(rest)[0].toUpperCase() : PRODUCT_INITIAL;
    const svg =
      '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">' +
      '<rect width="32" height="32" rx="7" fill="#7a2fe2"/>' +
      '<text x="16" y="21.5" text-anchor="middle" font-family="Segoe UI, Arial, sans-serif" font-size="16" font-weight="700" fill="#ffffff">' +
      escapeXml(letter) +
      "</text></svg>";
    return "data:image/svg+xml;utf8," + encodeURIComponent(svg);
  }

  /** Adds a custom engine from the settings fields. */
  function addCustomEngine() {
    const nameInput = $("engine-name");
    const urlInput = $("engine-url");
    if (!nameInput || !urlInput) return;
    const name = nameInput.value.trim();
    const url = urlInput.value.trim();
    if (!name) {
      showMsg(tr("engines.name") + " ?", false);
      return;
    }
    if (!url.includes("{q}") || !(url.startsWith("https://") || url.startsWith("http://"))) {
      showMsg(tr("msg.engineInvalid"), false);
      return;
    }
    const list = getCustomEngines();
    list.push({ id: newId(list), name, url });
    writeList("pb-custom-engines", list);
    nameInput.value = "";
    urlInput.value = "";
    renderCustomEngines();
    buildSiteMenu();
    showMsg(tr("msg.engineAdded"), true);
  }

  /** Deletes a custom engine by id (compared as text). */
  function deleteCustomEngine(id) {
    const list = getCustomEngines().filter((e) => text(e.id) !== text(id));
    writeList("pb-custom-engines", list);
    renderCustomEngines();
    buildSiteMenu();
  }

  /** Draws the settings panel's custom engine list. */
  function renderCustomEngines() {
    const list = $("engine-list");
    if (!list) return;
    list.replaceChildren();
    const engines = getCustomEngines();
    if (engines.length === 0) {
      list.append(el("li", "engine-empty", tr("engines.empty")));
      return;
    }
    for (const engine of engines) {
      const item = el("li", "engine-item");
      const del = el("button", "engine-del", tr("sh.delete"));
      del.type = "button";
      del.addEventListener("click", () => deleteCustomEngine(engine.id));
      item.append(el("span", "engine-name", text(engine.name)), el("span", "engine-url", text(engine.url)), del);
      list.append(item);
    }
  }

  // History ---------------------------------------------------------------

  /** The stored search terms, most recent first. */
  function getHistory() {
    return readList("pb-history").filter((term) => typeof term === "string");
  }

  /** Puts a term first, dropping entries equal to it regardless of letter case. */
  function pushHistory(term) {
    const lower = term.toLowerCase();
    const list = [term, ...getHistory().filter((h) => h.toLowerCase() !== lower)].slice(0, HISTORY_LIMIT);
    writeList("pb-history", list);
  }

  /** Forgets every search and redraws the dropdown. */
  function clearHistory() {
    storeRemove("pb-history");
    renderHistory();
  }

  /** The 14 px magnifier of the history entries. */
  function magnifierIcon() {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    for (const [k, v] of Object.entries({ width: "14", height: "14", viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", "stroke-width": "2" })) {
      svg.setAttribute(k, v);
    }
    const circle = document.createElementNS(ns, "circle");
    circle.setAttribute("cx", "11");
    circle.setAttribute("cy", "11");
    circle.setAttribute("r", "7");
    const line = document.createElementNS(ns, "line");
    line.setAttribute("x1", "21");
    line.setAttribute("y1", "21");
    line.setAttribute("x2", "16.2");
    line.setAttribute("y2", "16.2");
    svg.append(circle, line);
    return svg;
  }

  /** Draws the history dropdown's head and entries. */
  function renderHistory() {
    const drop = $("search-history");
    if (!drop) return;
    drop.replaceChildren();
    const head = el("div", "history-head");
    const clear = el("button", "history-clear", tr("history.clear"));
    clear.type = "button";
    clear.addEventListener("click", clearHistory);
    head.append(el("span", null, tr("history.title")), clear);
    drop.append(head);
    const terms = getHistory();
    if (terms.length === 0) {
      drop.append(el("div", "history-empty", tr("history.empty")));
    }
    for (const term of terms) {
      const item = el("button", "history-item");
      item.type = "button";
      item.append(magnifierIcon(), el("span", null, term));
      item.addEventListener("click", () => {
        const input = $("search-input");
        if (input) input.value = term;
        hideHistory();
        doSearch();
      });
      drop.append(item);
    }
    if (isShown("search-history")) fitWindowToHistory();
  }

  /** Draws and shows the dropdown, and makes the window tall enough for it. */
  function showHistory() {
    clearTimeout(historyHideTimer);
    historyHideTimer = null;
    setShown("search-history", true);
    renderHistory();
  }

  /** Hides the dropdown and gives the window its bar height back. */
  function hideHistory() {
    clearTimeout(historyHideTimer);
    historyHideTimer = null;
    setShown("search-history", false);
    fitWindowToHistory();
  }

  /** Hides the dropdown a little after the field loses focus, so a click on an entry lands first. */
  function scheduleHideHistory() {
    clearTimeout(historyHideTimer);
    historyHideTimer = setTimeout(hideHistory, HISTORY_HIDE_DELAY);
  }

  // Voice -----------------------------------------------------------------

  /** Starts speech input, or stops it when it is already listening. */
  function startVoiceSearch() {
    const Recognition =
      (typeof window !== "undefined" && (window.SpeechRecognition || window.webkitSpeechRecognition)) || null;
    if (!Recognition) {
      showToast(tr("voice.unsupported"), false);
      return;
    }
    if (listening) {
      stopVoiceSearch();
      return;
    }
    // A recognition that has not reported its start yet is replaced, not left running.
    if (recognition) stopVoiceSearch();
    let rec;
    try {
      rec = new Recognition();
    } catch (_) {
      showToast(tr("voice.unsupported"), false);
      return;
    }
    rec.lang = lang;
    rec.interimResults = false;
    rec.maxAlternatives = 1;
    // Events of a recognition that has since been replaced are ignored.
    rec.onstart = () => {
      if (recognition !== rec) return;
      listening = true;
      const btn = $("voice-btn");
      if (btn) btn.classList.add("listening");
    };
    rec.onresult = (ev) => {
      if (recognition !== rec) return;
      const alt = ev && ev.results && ev.results[0] && ev.results[0][0];
      const said = alt && typeof alt.transcript === "string" ? alt.transcript.trim() : "";
      const input = $("search-input");
      if (input) input.value = said;
      doSearch();
    };
    rec.onerror = () => {
      if (recognition === rec) stopVoiceSearch();
    };
    rec.onend = () => {
      if (recognition === rec) stopVoiceSearch();
    };
    recognition = rec;
    try {
      rec.start();
    } catch (_) {
      stopVoiceSearch();
    }
  }

  /** Stops speech input and forgets the recognition. */
  function stopVoiceSearch() {
    listening = false;
    const btn = $("voice-btn");
    if (btn) btn.classList.remove("listening");
    const rec = recognition;
    recognition = null;
    if (rec) {
      try {
        rec.abort();
      } catch (_) {
        /* already finished */
      }
    }
  }

  // ---------------------------------------------------------------------------
  // Launcher
  // ---------------------------------------------------------------------------

  /** The stored custom shortcuts (records only). */
  function getCustomApps() {
    return readRecords("pb-custom-apps");
  }

  /** Stores the custom shortcuts. */
  function saveCustomApps(list) {
    writeList("pb-custom-apps", list);
  }

  /** The program's icon, asked of the host once per page load; null when it has none. */
  async function ensureAppIcon(app) {
    if (APP_ICON_CACHE.has(app)) return APP_ICON_CACHE.get(app);
    let icon = null;
    try {
      const answer = await host.invoke("app_icon", { appName: app });
      // Only image data addresses are shown; anything else counts as no icon.
      if (typeof answer === "string" && answer.startsWith("data:image/")) icon = answer;
    } catch (_) {
      icon = null;
    }
    APP_ICON_CACHE.set(app, icon);
    return icon;
  }

  /** Fills an image with the program's icon, or the generic icon. */
  function applyAppIcon(img, app) {
    img.onerror = () => {
      if (img.getAttribute("src") !== GENERIC_ICON) img.src = GENERIC_ICON;
    };
    return ensureAppIcon(app).then((icon) => {
      if (img.isConnected) img.src = icon || GENERIC_ICON;
    });
  }

  /** Redraws the bar buttons of the enabled custom shortcuts after the base apps. */
  function renderApps() {
    const box = $("apps");
    if (!box) return;
    for (const old of box.querySelectorAll(".app-btn-custom")) old.remove();
    for (const sc of getCustomApps()) {
      if (sc.enabled !== true) continue;
      const btn = el("button", "app-btn app-btn-custom");
      btn.type = "button";
      btn.dataset.app = text(sc.app);
      btn.title = text(sc.name);
      const img = el("img", "favicon app-btn-icon");
      img.alt = "";
      img.draggable = false;
      btn.append(img);
      box.append(btn);
      applyAppIcon(img, text(sc.app));
    }
  }

  /** One click handler for every app button, base or custom. */
  function bindAppButtons() {
    const box = $("apps");
    if (!box) return;
    box.addEventListener("click", (e) => {
      const target = e.target instanceof Element ? e.target : null;
      const btn = target && target.closest(".app-btn");
      if (!btn || !box.contains(btn)) return;
      const app = btn.dataset.app;
      if (!app) return;
      host.invoke("open_app", { appName: app }).catch((err) => console.error("open_app", app, errorText(err)));
    });
  }

  /** Changes one stored shortcut, reading the list afresh; false when it no longer exists. */
  function updateCustomApp(id, change) {
    const list = getCustomApps();
    const rec = list.find((r) => text(r.id) === text(id));
    if (!rec) return false;
    change(rec);
    saveCustomApps(list);
    return true;
  }

  /** A text input of the shortcut list. */
  function shortcutInput(value, placeholder) {
    const input = el("input", "shortcut-input");
    input.type = "text";
    input.value = value;
    input.placeholder = placeholder;
    input.setAttribute("autocomplete", "off");
    input.setAttribute("spellcheck", "false");
    return input;
  }

  /** Draws the settings list of base apps and editable custom shortcuts. */
  function renderShortcutList() {
    const list = $("shortcut-list");
    if (!list) return;
    list.replaceChildren();
    for (const base of BASE_APPS) {
      const item = el("li", "shortcut-item base");
      const icon = el("img", "shortcut-icon");
      icon.alt = "";
      item.append(
        icon,
        el("span", "shortcut-name", base.name),
        el("code", "shortcut-app", base.app),
        el("span", "shortcut-badge", tr("sh.default"))
      );
      list.append(item);
      applyAppIcon(icon, base.app);
    }
    for (const sc of getCustomApps()) {
      const id = text(sc.id);
      const item = el("li", "shortcut-item");
      const icon = el("img", "shortcut-icon");
      icon.alt = "";
      const nameInput = shortcutInput(text(sc.name), tr("sh.name"));
      const appInput = shortcutInput(text(sc.app), tr("sh.app"));
      const sw = el("label", "switch");
      const box = el("input");
      box.type = "checkbox";
      box.checked = sc.enabled === true;
      sw.append(box, el("span", "switch-slider"));
      const del = el("button", "engine-del", tr("sh.delete"));
      del.type = "button";

      nameInput.addEventListener("change", () => {
        const v = nameInput.value.trim();
        updateCustomApp(id, (r) => {
          if (v) r.name = v;
        });
        renderApps();
      });
      appInput.addEventListener("change", () => {
        const v = appInput.value.trim();
        updateCustomApp(id, (r) => {
          if (v) r.app = v;
        });
        renderApps();
      });
      box.addEventListener("change", () => {
        updateCustomApp(id, (r) => {
          r.enabled = box.checked;
        });
        renderApps();
      });
      del.addEventListener("click", () => {
        saveCustomApps(getCustomApps().filter((r) => text(r.id) !== id));
        renderShortcutList();
        renderApps();
      });

      item.append(icon, nameInput, appInput, sw, del);
      list.append(item);
      applyAppIcon(icon, text(sc.app));
    }
  }

  /** Adds a custom shortcut from the settings fields. */
  function addShortcut() {
    const nameInput = $("shortcut-name");
    const appInput = $("shortcut-app");
    if (!nameInput || !appInput) return;
    const name = nameInput.value.trim();
    const app = appInput.value.trim();
    if (!name) {
      showMsg(tr("sh.name") + " ?", false);
      return;
    }
    if (!APP_NAME_PATTERN.test(app)) {
      showMsg(tr("msg.shortcutInvalid"), false);
      return;
    }
    const list = getCustomApps();
    list.push({ id: newId(list), name, app, enabled: true });
    saveCustomApps(list);
    nameInput.value = "";
    appInput.value = "";
    renderShortcutList();
    renderApps();
    showMsg(tr("msg.shortcutAdded"), true);
  }

  // ---------------------------------------------------------------------------
  // Status widgets
  // ---------------------------------------------------------------------------

  /** The stats line for a host answer; a percentage that cannot be computed shows "--". */
  function formatStats(stats) {
    if (!stats || typeof stats !== "object") return STATS_FAILED;
    const cpu = Number(stats.cpuUsage);
    const used = Number(stats.ramUsed);
    const total = Number(stats.ramTotal);
    // Math.round takes halves towards positive infinity.
    const cpuText = stats.cpuUsage != null && Number.isFinite(cpu) ? Math.round(cpu) + "%" : "--";
    const ramText = total > 0 && stats.ramUsed != null && Number.isFinite(used) ? Math.round((used / total) * 100) + "%" : "--";
    return "CPU " + cpuText + " · RAM " + ramText;
  }

  /** Asks the host for the statistics and rewrites the stats text. */
  async function refreshStats() {
    let line;
    try {
      line = formatStats(await host.invoke("get_system_stats"));
    } catch (_) {
      line = STATS_FAILED;
    }
    setText("cpu-stats", line);
  }

  /** The weather city: the stored one, or Paris when absent or empty. */
  function weatherCity() {
    return text(storeGet("pb-city")).trim() || DEFAULT_CITY;
  }

  /** The emoji of a WMO weather code. */
  function weatherIcon(code) {
    if (code == null || !Object.prototype.hasOwnProperty.call(WEATHER_ICON_MAP, code)) return WEATHER_ICON_UNKNOWN;
    return WEATHER_ICON_MAP[code];
  }

  /** GET a JSON document; any network, status or parse failure rejects. */
  async function fetchJson(url) {
    if (typeof fetch !== "function") throw new Error("fetch indisponible");
    const response = await fetch(url);
    if (!response || !response.ok) throw new Error("http " + (response && response.status));
    return response.json();
  }

  /** Asks Open-Meteo for the city's weather; rejects when no usable answer comes. */
  async function weatherFromOpenMeteo(city) {
    const geo = await fetchJson(GEOCODING_URL + "?name=" + encodeQuery(city) + "&count=1&language=en&format=json");
    const place = geo && Array.isArray(geo.results) ? geo.results[0] : null;
    if (!place || typeof place !== "object") throw new Error("lieu introuvable");
    const lat = Number(place.latitude);
    const lon = Number(place.longitude);
    if (place.latitude == null || place.longitude == null || !Number.isFinite(lat) || !Number.isFinite(lon)) {
      throw new Error("coordonnées invalides");
    }
    const forecast = await fetchJson(
      FORECAST_URL +
        "?latitude=" + plainDecimal(lat) +
        "&longitude=" + plainDecimal(lon) +
        "&current=temperature_2m,weather_code&timezone=auto&forecast_days=1"
    );
    const current = forecast && forecast.current;
    const temp = current ? Number(current.temperature_2m) : NaN;
    // An answer without a current temperature has nothing to show.
    if (!current || current.temperature_2m == null || !Number.isFinite(temp)) throw new Error("pas de température");
    const code = current.weather_code;
    return {
      icon: weatherIcon(code),
      temp: Math.round(temp),
      title: (text(place.name) || city) + " — " + (code == null ? "" : text(code)),
    };
  }

  /** Refreshes the weather chip from the host, falling back to Open-Meteo. */
  async function refreshWeather() {
    if (!weatherEnabled) return;
    const city = weatherCity();
    const chip = $("weather");
    let report = null;
    try {
      report = await host.invoke("get_weather", { city });
    } catch (_) {
      report = null;
    }
    if (report && text(report.icon) !== "" && text(report.temp) !== "") {
      setText("weather-icon", text(report.icon));
      setText("weather-temp", text(report.temp) + "°");
      if (chip) chip.title = (text(report.city) || city) + " — " + text(report.condition);
      return;
    }
    try {
      const w = await weatherFromOpenMeteo(city);
      setText("weather-icon", w.icon);
      setText("weather-temp", w.temp + "°");
      if (chip) chip.title = w.title;
    } catch (_) {
      setText("weather-temp", "--°");
    }
  }

  /** Shows or hides the weather chip by `weatherEnabled`. */
  function refreshWeatherVisibility() {
    const chip = $("weather");
    if (chip) chip.style.display = weatherEnabled ? "" : "none";
  }

  // ---------------------------------------------------------------------------
  // Settings panel
  // ---------------------------------------------------------------------------

  /** Sends the start-at-login choice; the host's answer does not matter. */
  function applyAutostart(value) {
    return host.invoke("set_autostart", { enabled: !!value }).catch(() => {});
  }

  /** Asks the host to flip always-on-top and shows the state it reports. */
  async function toggleAlwaysTop() {
    let answer;
    try {
      answer = await host.invoke("toggle_always_on_top");
    } catch (_) {
      return;
    }
    if (typeof answer !== "boolean") return;
    alwaysTop = answer;
    const btn = $("always-top-btn");
    if (!btn) return;
    btn.classList.toggle("active", alwaysTop);
    btn.title = alwaysTop ? TOP_ON_TITLE : TOP_OFF_TITLE;
  }

  /** The settings panel's start-up work and the minimise and always-on-top buttons. */
  async function initPowerButtons() {
    try {
      const cfg = await host.invoke("get_config");
      if (cfg && typeof cfg === "object" && cfg.version != null) {
        versionLine = "v" + text(cfg.version) + " — " + text(cfg.product);
        setText("modal-version", versionLine);
      }
    } catch (_) {
      /* the version line keeps its title text */
    }
    setText("about-text", tr("about.text"));
    setText("footnote", tr("footer.rights"));
    setText("legal-year", String(new Date().getFullYear()));
    for (const id of Object.keys(LEGAL_LINKS)) {
      on(id, "click", (e) => {
        e.preventDefault();
        const href = e.currentTarget.getAttribute("href") || "";
        const url = /^https?:\/\//.test(href) ? href : LEGAL_LINKS[id];
        host.invoke("open_url", { url }).catch(() => {});
      });
    }
    on("minimize-btn", "click", () => {
      host.invoke("minimize_window").catch(() => {});
    });
    on("always-top-btn", "click", toggleAlwaysTop);
  }

  /** Binds the settings panel's controls and fills them from the page state. */
  function bindSettings() {
    on("modal-close", "click", () => closeModal());

    const city = $("weather-city");
    if (city) {
      city.value = text(storeGet("pb-city")) || DEFAULT_CITY;
      city.addEventListener("change", () => {
        storeSet("pb-city", city.value.trim());
        refreshWeather();
      });
    }

    const weatherSwitch = $("weather-enable");
    if (weatherSwitch) {
      weatherSwitch.checked = weatherEnabled;
      weatherSwitch.addEventListener("change", () => {
        weatherEnabled = weatherSwitch.checked;
        storeSet("pb-weather-enabled", weatherEnabled ? "on" : "off");
        refreshWeatherVisibility();
        refreshWeather();
      });
    }

    const autostartSwitch = $("autostart-enable");
    if (autostartSwitch) {
      autostartSwitch.checked = autostart;
      autostartSwitch.addEventListener("change", () => {
        autostart = autostartSwitch.checked;
        storeSet("pb-autostart", autostart ? "on" : "off");
        applyAutostart(autostart);
      });
    }

    on("settings-lang-grid", "click", (e) => {
      const card = e.target instanceof Element ? e.target.closest(".lang-card") : null;
      if (card && card.dataset.lang) setLanguage(card.dataset.lang);
    });

    for (const id of ["engine-name", "engine-url"]) {
      on(id, "keydown", (e) => {
        if (isEnter(e)) addCustomEngine();
      });
    }
    on("add-engine-btn", "click", addCustomEngine);

    for (const [id, value] of [["theme-dark", "dark"], ["theme-light", "light"]]) {
      on(id, "click", () => {
        theme = value;
        storeSet("pb-theme", theme);
        applyTheme();
      });
    }

    const select = $("transparency-select");
    if (select) {
      select.value = transparency;
      select.addEventListener("change", () => {
        transparency = select.value;
        storeSet("pb-transparency", transparency);
        applyTransparency();
      });
    }

    on("shortcut-name", "keydown", (e) => {
      if (!isEnter(e)) return;
      e.preventDefault();
      const app = $("shortcut-app");
      if (app) app.focus();
    });
    on("shortcut-app", "keydown", (e) => {
      if (isEnter(e)) addShortcut();
    });
    on("add-shortcut-btn", "click", addShortcut);
  }

  /** Binds the search area, the panels, the Escape key and the settings controls. */
  function bindUI() {
    const input = on("search-input", "keydown", (e) => {
      if (isEnter(e)) doSearch();
    });
    if (input) {
      input.addEventListener("focus", showHistory);
      input.addEventListener("blur", scheduleHideHistory);
    }
    on("search-btn", "click", () => doSearch());
    on("voice-btn", "click", startVoiceSearch);
    on("site-current", "click", () => openSitePicker());
    on("picker-close", "click", closeSitePicker);
    on("site-picker-modal", "click", (e) => {
      if (e.target === e.currentTarget) closeSitePicker();
    });
    on("settings-btn", "click", () => openModal());
    document.addEventListener("keydown", onEscape);
    bindSettings();
    selectSite(currentSite);
  }

  // ---------------------------------------------------------------------------
  // Start-up
  // ---------------------------------------------------------------------------

  /** The start-up sequence; resolves once the periodic refreshes are scheduled. */
  async function init() {
    applyTheme();
    applyTransparency();
    applyLanguageUI();
    bindAppButtons();
    bindUI();
    renderApps();
    setupDrag();
    await initPowerButtons();
    try {
      await host.invoke("set_ui_mode", { mode: "bar" });
    } catch (_) {
      /* the host keeps whatever layout it has */
    }
    refreshWeatherVisibility();
    applyAutostart(autostart);
    refreshStats();
    refreshWeather();
    statsTimer = setInterval(refreshStats, STATS_INTERVAL);
    weatherTimer = setInterval(refreshWeather, WEATHER_INTERVAL);
  }

  /** A snapshot of the page state, for tests and debugging. */
  function getState() {
    return {
      theme,
      lang,
      transparency,
      alwaysTop,
      currentSite,
      autostart,
      weatherEnabled,
      savedBarPos: savedBarPos && { x: savedBarPos.x, y: savedBarPos.y },
      dragging: !!dragState,
      listening,
      timers: { stats: statsTimer, weather: weatherTimer },
    };
  }

  const api = {
    SITES,
    CATEGORIES,
    GROUP_KEYS,
    BASE_APPS,
    GENERIC_ICON,
    WEATHER_ICON_MAP,
    LANG_LIST,
    APP_ICON_CACHE,
    APP_NAME_PATTERN,
    host,
    init,
    getState,
    applyTheme,
    applyTransparency,
    applyLanguageUI,
    opacityFor,
    showToast,
    showMsg,
    saveBarPos,
    openSitePicker,
    closeSitePicker,
    openModal,
    closeModal,
    getSiteUrl,
    doSearch,
    selectSite,
    buildSiteMenu,
    siteInfo,
    groupTitle,
    setFavicon,
    letterAvatar,
    getCustomEngines,
    addCustomEngine,
    renderCustomEngines,
    pushHistory,
    clearHistory,
    renderHistory,
    showHistory,
    hideHistory,
    startVoiceSearch,
    stopVoiceSearch,
    ensureAppIcon,
    applyAppIcon,
    renderApps,
    bindAppButtons,
    renderShortcutList,
    addShortcut,
    getCustomApps,
    saveCustomApps,
    formatStats,
    refreshStats,
    refreshWeather,
    refreshWeatherVisibility,
    weatherIcon,
    initPowerButtons,
    applyAutostart,
  };

  if (typeof module !== "undefined" && module.exports) {
    module.exports = api;
  } else {
    init();
  }
})();
