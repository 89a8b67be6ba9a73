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
 * their title, and each site with its favicon domain.
 */
export const SITE_GROUPS = Object.freeze([
  {
    emoji: "🔎",
    key: "grp.engines",
    sites: [
      { id: "google", name: "Google", domain: "google.com" },
      { id: "bing", name: "Bing", domain: "bing.com" },
      { id: "duckduckgo", name: "DuckDuckGo", domain: "duckduckgo.com" },
    ],
  },
  {
    emoji: "👥",
    key: "grp.social",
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
    emoji: "🛍️",
    key: "grp.market",
    sites: [
      { id: "amazon", name: "Amazon", domain: "amazon.fr" },
      { id: "ebay", name: "eBay", domain: "ebay.fr" },
      { id: "leboncoin", name: "Leboncoin", domain: "leboncoin.fr" },
      { id: "vinted", name: "Vinted", domain: "vinted.fr" },
      { id: "aliexpress", name: "AliExpress", domain: "aliexpress.com" },
    ],
  },
  {
    emoji: "🎬",
    key: "grp.media",
    sites: [
      { id: "youtube", name: "YouTube", domain: "youtube.com" },
      { id: "twitch", name: "Twitch", domain: "twitch.tv" },
      { id: "spotify", name: "Spotify", domain: "spotify.com" },
      { id: "netflix", name: "Netflix", domain: "netflix.com" },
    ],
  },
  {
    emoji: "💬",
    key: "grp.communities",
    sites: [
      { id: "quora", name: "Quora", domain: "quora.com" },
      { id: "discord", name: "Discord", domain: "discord.com" },
    ],
  },
  {
    emoji: "💻",
    key: "grp.tech",
    sites: [
      { id: "github", name: "GitHub", domain: "github.com" },
      { id: "stackoverflow", name: "Stack Overflow", domain: "stackoverflow.com" },
      { id: "huggingface", name: "Hugging Face", domain: "huggingface.co" },
      { id: "npm", name: "npm", domain: "npmjs.com" },
    ],
  },
  {
    emoji: "🤖",
    key: "grp.ai",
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

/** The group the custom engines join, after the built-in ones. */
export const CUSTOM_GROUP = Object.freeze({ emoji: "⚙️", key: "grp.custom" });
