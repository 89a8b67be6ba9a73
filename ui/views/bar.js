/*
 * The bar's own widgets: drag handle, stats line, weather chip, the
 * always-on-top, settings and minimise buttons, and the bar's visibility
 * while a panel takes the window. The search area and the app buttons have
 * views of their own.
 */
import { $, on, setShown } from "../dom.js";
import { trapTab } from "../keyboard.js";
import { text } from "../text.js";

/** The condition a weather icon stands for (host and fallback service draw the same set), as a text key. */
const WEATHER_WORDS = Object.freeze({
  "☀️": "aria.wx.clear",
  "🌤️": "aria.wx.fewClouds",
  "⛅": "aria.wx.cloudy",
  "☁️": "aria.wx.overcast",
  "🌫️": "aria.wx.fog",
  "🌦️": "aria.wx.showers",
  "🌧️": "aria.wx.rain",
  "🌨️": "aria.wx.snow",
  "❄️": "aria.wx.snow",
  "⛈️": "aria.wx.storm",
});

/** `template` with each {name} replaced by `vars[name]`. */
const fill = (template, vars) => template.replace(/\{(\w+)\}/g, (_, name) => String(vars[name] ?? ""));

export function createBarView(doc, language) {
  const bar = doc.querySelector(".bar");
  const handle = doc.querySelector(".drag-handle");
  const stats = $(doc, "cpu-stats");
  const weather = $(doc, "weather");
  const weatherIcon = $(doc, "weather-icon");
  const weatherTemp = $(doc, "weather-temp");
  const alwaysTop = $(doc, "always-top-btn");
  const statBox = doc.querySelector(".stat");
  // The bar is alone in its window: Tab goes round it rather than out of the page.
  trapTab(bar);
  let onTop = !alwaysTop || alwaysTop.classList.contains("active");
  // What the screen reader names the two widgets by: the last figures and report.
  let figures = null;
  let report = null;

  /**
   * The always-on-top button's tooltip: this is the only place it is
   * written. Its name stays the same and its pressed state says which way it is.
   */
  function titleAlwaysTop() {
    if (!alwaysTop) return;
    alwaysTop.title = language.t(onTop ? "top.on" : "top.off");
    alwaysTop.setAttribute("aria-label", language.t("top.on"));
    alwaysTop.setAttribute("aria-pressed", String(onTop));
  }
  language.onChange(titleAlwaysTop);

  /** "Processeur 12 %, mémoire 48 %", in the page's language. */
  function labelStats() {
    if (!statBox) return;
    const known = figures && figures.cpu != null && figures.ram != null;
    statBox.setAttribute("aria-label", known ? fill(language.t("aria.stats"), figures) : language.t("aria.statsNone"));
  }
  language.onChange(labelStats);

  /** "Lyon, 7 °C, pluie", in the page's language. */
  function labelWeather() {
    if (!weather) return;
    if (!report) {
      weather.setAttribute("aria-label", language.t("aria.wx.none"));
      return;
    }
    const word = Object.hasOwn(WEATHER_WORDS, text(report.icon)) ? language.t(WEATHER_WORDS[text(report.icon)]) : "";
    const parts = [text(report.city), text(report.temp) + " °C", word];
    weather.setAttribute("aria-label", parts.filter((part) => part !== "").join(", "));
  }
  language.onChange(labelWeather);

  return {
    /** Hides the bar while a panel takes its place, or brings it back. */
    setHidden(hidden) {
      if (bar) bar.classList.toggle("hidden-by-modal", hidden);
    },
    /** Pins the bar to the bottom of a window that grew upwards for the history list. */
    setHistoryUp(up) {
      doc.body.classList.toggle("history-up", up);
    },
    /**
     * Writes the stats line. An unchanged line is not written at all, and a
     * changed one goes into the existing text node: no node is replaced,
     * so the engine redoes only that text's box (see bench/README.md).
     */
    showStats(line, measured = null) {
      if (!figures || !measured || figures.cpu !== measured.cpu || figures.ram !== measured.ram) {
        figures = measured;
        labelStats();
      }
      if (!stats || stats.textContent === line) return;
      const node = stats.firstChild;
      if (node && node.nodeType === 3 && !node.nextSibling) node.data = line;
      else stats.textContent = line;
    },
    /**
     * A weather report `{ icon, temp, title, city }`; null keeps icon and
     * tooltip and shows no temperature.
     */
    showWeather(shown) {
      report = shown && text(shown.temp) !== "--" ? shown : null;
      labelWeather();
      if (!shown) {
        if (weatherTemp) weatherTemp.textContent = "--°";
        return;
      }
      if (weatherIcon) weatherIcon.textContent = text(shown.icon);
      if (weatherTemp) weatherTemp.textContent = text(shown.temp) + "°";
      if (weather) weather.title = shown.title;
    },
    /** The chip starts hidden in the markup: it shows only once the weather setting is known to be on. */
    setWeatherShown(shown) {
      setShown(weather, shown);
    },
    showAlwaysTop(state) {
      onTop = state;
      if (alwaysTop) alwaysTop.classList.toggle("active", onTop);
      titleAlwaysTop();
    },
    /** `drag.down(event)`, `drag.move(event)` and `drag.end()` receive the handle's pointer events. */
    bindDrag(drag) {
      on(handle, "pointerdown", drag.down);
      on(handle, "pointermove", drag.move);
      on(handle, "pointerup", drag.end);
      on(handle, "pointercancel", drag.end);
    },
    /** `handler(dx, dy)` for the arrow keys on the handle: 10 px a press, 50 px with Shift. */
    bindNudge(handler) {
      on(handle, "keydown", (e) => {
        const step = e.shiftKey ? 50 : 10;
        const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
        if (!Object.hasOwn(moves, e.key) || e.ctrlKey || e.altKey || e.metaKey) return;
        e.preventDefault();
        handler(...moves[e.key]);
      });
    },
    bindAlwaysTop(handler) {
      on(alwaysTop, "click", () => handler());
    },
    bindSettings(handler) {
      on($(doc, "settings-btn"), "click", () => handler());
    },
    bindMinimize(handler) {
      on($(doc, "minimize-btn"), "click", () => handler());
    },
  };
}
