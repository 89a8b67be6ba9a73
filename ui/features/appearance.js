/* The page's theme and the bar's transparency, stored and applied to the document's root. */
import { text } from "../text.js";

/** Bar opacity for a stored transparency text: integer per cent, non-numbers 0, clamped to 0..40. */
export function opacityFor(value) {
  let v = parseInt(text(value), 10);
  if (!Number.isFinite(v)) v = 0;
  v = Math.min(40, Math.max(0, v));
  // (100 - v) / 100 prints as a short decimal, where 1 - v / 100 may not.
  return (100 - v) / 100;
}

/**
 * The theme drawn for a choice: "dark" and "light" as they are; "auto" the
 * desktop's preference, dark while the desktop has not told one.
 */
export function themeFor(choice, desktopScheme) {
  if (choice === "dark" || choice === "light") return choice;
  return desktopScheme === "light" ? "light" : "dark";
}

export function createAppearance({ store, root }) {
  let desktopScheme = null;

  const appearance = {
    /** Applies the stored theme and transparency. */
    apply() {
      root.setAttribute("data-theme", themeFor(store.theme, desktopScheme));
      root.style.setProperty("--bar-opacity", String(opacityFor(store.transparency)));
    },
    /** The desktop's "dark" or "light"; anything else is no preference. Applied by the next apply(). */
    setDesktopScheme(scheme) {
      desktopScheme = scheme === "dark" || scheme === "light" ? scheme : null;
    },
    /** "auto", "dark" or "light". */
    setTheme(theme) {
      store.theme = theme;
      appearance.apply();
    },
    setTransparency(value) {
      store.transparency = value;
      appearance.apply();
    },
  };
  return appearance;
}
