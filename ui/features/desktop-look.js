/*
 * The desktop's look as the page follows it: its locale languages (for a
 * user who chose none), its light or dark preference (for the "auto"
 * theme) and its interface font. Asked once at start; the host tells every
 * change with LOOK_EVENT. The desktop's text scaling is the host's: it
 * draws the whole page larger and grows the bar's window with it, which the
 * page asks for again (`relayout`) when the scaling changes.
 */
import { text } from "../text.js";

/** The page event that carries a change of the desktop's look; its detail is what desktop_look answers. */
export const LOOK_EVENT = "pellix:desktop-look";

/** The page's own fonts, after the desktop's. */
export const FONT_FALLBACK = '"Segoe UI", system-ui, -apple-system, sans-serif';

/**
 * A CSS font list with the desktop's family first, quoted as a CSS string;
 * a family that is not a sensible name leaves the page's own fonts. A
 * family the machine lacks costs nothing: the next one of the list is used.
 */
export function fontStack(family) {
  const name = text(family).trim();
  if (!name || name.length > 100 || /[\u0000-\u001f\u007f]/.test(name)) return FONT_FALLBACK;
  return '"' + name.replace(/["\\]/g, "\\$&") + '", ' + FONT_FALLBACK;
}

/** The tray's texts in the page's language, as set_tray_texts takes them. */
export function trayTexts(language) {
  return { title: language.t("tray.title"), show: language.t("tray.show"), quit: language.t("tray.quit") };
}

export function createDesktopLook({ host, language, appearance, root, relayout }) {
  let sentTexts = null;
  let scale = null;

  /** Takes in what the host said of the desktop; anything malformed is left out. */
  function take(look) {
    if (!look || typeof look !== "object") return;
    scale = look.textScale;
    language.setLocale(look.languages);
    appearance.setDesktopScheme(look.colorScheme);
    root.style.setProperty("--ui-font", fontStack(look.font && look.font.family));
  }

  return {
    /** Asks the host once, at start; without an answer the page keeps English, dark and its own fonts. */
    async load() {
      try {
        take(await host.invoke("desktop_look"));
      } catch (_) {
        /* the host could not tell: the page's own defaults stand */
      }
    },

    /** The desktop changed: the theme follows at once, the language too unless the user chose one. */
    changed(look) {
      const before = language.code;
      const scaleBefore = scale;
      take(look);
      appearance.apply();
      if (language.code !== before) language.apply();
      if (look && typeof look === "object" && scale !== scaleBefore && relayout) relayout();
    },

    /** Tells the host the tray's texts in the current language, when they differ from the last sent. */
    sendTrayTexts() {
      const texts = trayTexts(language);
      const key = JSON.stringify(texts);
      if (key === sentTexts) return;
      sentTexts = key;
      host.invoke("set_tray_texts", texts).catch(() => {
        sentTexts = null;
      });
    },
  };
}
