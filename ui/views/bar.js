/*
 * The bar's own widgets: drag handle, stats line, weather chip, the
 * always-on-top, settings and minimise buttons, and the bar's visibility
 * while a panel takes the window. The search area and the app buttons have
 * views of their own.
 */
import { $, on, setShown } from "../dom.js";
import { text } from "../text.js";

/** There is no text key for this state; the title has always been French. */
const TOP_OFF_TITLE = "En arrière-plan";

export function createBarView(doc, language) {
  const bar = doc.querySelector(".bar");
  const handle = doc.querySelector(".drag-handle");
  const stats = $(doc, "cpu-stats");
  const weather = $(doc, "weather");
  const weatherIcon = $(doc, "weather-icon");
  const weatherTemp = $(doc, "weather-temp");
  const alwaysTop = $(doc, "always-top-btn");
  let onTop = !alwaysTop || alwaysTop.classList.contains("active");

  /** The always-on-top button's tooltip: this is the only place it is written. */
  function titleAlwaysTop() {
    if (alwaysTop) alwaysTop.title = onTop ? language.t("top.on") : TOP_OFF_TITLE;
  }
  language.onChange(titleAlwaysTop);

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
    showStats(line) {
      if (!stats || stats.textContent === line) return;
      const node = stats.firstChild;
      if (node && node.nodeType === 3 && !node.nextSibling) node.data = line;
      else stats.textContent = line;
    },
    /** A weather report `{ icon, temp, title }`; null keeps icon and tooltip and shows no temperature. */
    showWeather(report) {
      if (!report) {
        if (weatherTemp) weatherTemp.textContent = "--°";
        return;
      }
      if (weatherIcon) weatherIcon.textContent = text(report.icon);
      if (weatherTemp) weatherTemp.textContent = text(report.temp) + "°";
      if (weather) weather.title = report.title;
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
