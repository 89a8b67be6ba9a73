/* The languages the page offers. */

/** Languages of the settings panel, in card order. */
export const LANGUAGES = Object.freeze([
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
