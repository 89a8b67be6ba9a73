/* The built-in sites: where a search goes, and how the site picker groups them. */

/** Search address templates of the built-in sites. */
export const SITES = Object.freeze({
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

/**
 * Groups of the site picker in menu order: the emoji and the text key of
 * their title, and each site with its favicon domain and its keyword: typed
 * first in the search field ("!yt Lyon"), it searches that site for the
 * rest. Keywords start with "!" so that no ordinary text is taken for one,
 * and no two sites share one.
 */
export const SITE_GROUPS = Object.freeze([
  {
    emoji: "🔎",
    key: "grp.engines",
    sites: [
      { id: "google", name: "Google", domain: "google.com", keyword: "!g" },
      { id: "bing", name: "Bing", domain: "bing.com", keyword: "!b" },
      { id: "duckduckgo", name: "DuckDuckGo", domain: "duckduckgo.com", keyword: "!ddg" },
    ],
  },
  {
    emoji: "👥",
    key: "grp.social",
    sites: [
      { id: "instagram", name: "Instagram", domain: "instagram.com", keyword: "!ig" },
      { id: "tiktok", name: "TikTok", domain: "tiktok.com", keyword: "!tt" },
      { id: "x", name: "X", domain: "x.com", keyword: "!x" },
      { id: "facebook", name: "Facebook", domain: "facebook.com", keyword: "!fb" },
      { id: "reddit", name: "Reddit", domain: "reddit.com", keyword: "!r" },
      { id: "linkedin", name: "LinkedIn", domain: "linkedin.com", keyword: "!li" },
    ],
  },
  {
    emoji: "🛍️",
    key: "grp.market",
    sites: [
      { id: "amazon", name: "Amazon", domain: "amazon.fr", keyword: "!a" },
      { id: "ebay", name: "eBay", domain: "ebay.fr", keyword: "!ebay" },
      { id: "leboncoin", name: "Leboncoin", domain: "leboncoin.fr", keyword: "!lbc" },
      { id: "vinted", name: "Vinted", domain: "vinted.fr", keyword: "!vinted" },
      { id: "aliexpress", name: "AliExpress", domain: "aliexpress.com", keyword: "!ali" },
    ],
  },
  {
    emoji: "🎬",
    key: "grp.media",
    sites: [
      { id: "youtube", name: "YouTube", domain: "youtube.com", keyword: "!yt" },
      { id: "twitch", name: "Twitch", domain: "twitch.tv", keyword: "!tw" },
      { id: "spotify", name: "Spotify", domain: "spotify.com", keyword: "!sp" },
      { id: "netflix", name: "Netflix", domain: "netflix.com", keyword: "!nf" },
    ],
  },
  {
    emoji: "💬",
    key: "grp.communities",
    sites: [
      { id: "quora", name: "Quora", domain: "quora.com", keyword: "!q" },
      { id: "discord", name: "Discord", domain: "discord.com", keyword: "!dc" },
    ],
  },
  {
    emoji: "💻",
    key: "grp.tech",
    sites: [
      { id: "github", name: "GitHub", domain: "github.com", keyword: "!gh" },
      { id: "stackoverflow", name: "Stack Overflow", domain: "stackoverflow.com", keyword: "!so" },
      { id: "huggingface", name: "Hugging Face", domain: "huggingface.co", keyword: "!hf" },
      { id: "npm", name: "npm", domain: "npmjs.com", keyword: "!npm" },
    ],
  },
  {
    emoji: "🤖",
    key: "grp.ai",
    sites: [
      { id: "chatgpt", name: "ChatGPT", domain: "openai.com", keyword: "!gpt" },
      { id: "claude", name: "Claude", domain: "claude.ai", keyword: "!claude" },
      { id: "gemini", name: "Gemini", domain: "gemini.google.com", keyword: "!gem" },
      { id: "perplexity", name: "Perplexity", domain: "perplexity.ai", keyword: "!pp" },
      { id: "copilot", name: "Microsoft Copilot", domain: "microsoft.com", keyword: "!co" },
      { id: "grok", name: "Grok", domain: "grok.com", keyword: "!grok" },
      { id: "deepseek", name: "DeepSeek", domain: "deepseek.com", keyword: "!ds" },
    ],
  },
]);

/** The group the custom engines join, after the built-in ones. */
export const CUSTOM_GROUP = Object.freeze({ emoji: "⚙️", key: "grp.custom" });
