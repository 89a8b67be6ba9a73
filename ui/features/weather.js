/*
 * The weather chip: the host's report for the chosen city, else the public
 * Open-Meteo service, refreshed every 15 minutes while switched on.
 */
import { weatherIcon } from "../data/weather-codes.js";
import { encodeQuery, text } from "../text.js";

const WEATHER_INTERVAL = 900000;
export const DEFAULT_CITY = "Paris";
const GEOCODING_URL = "https://geocoding-api.open-meteo.com/v1/search";
const FORECAST_URL = "https://api.open-meteo.com/v1/forecast";

/** A decimal text without exponent, as the forecast service expects. */
function plainDecimal(n) {
  const s = String(n);
  if (!/e/i.test(s)) return s;
  return n.toFixed(20).replace(/\.?0+$/, "");
}

/** GET a JSON document; any network, status or parse failure rejects. */
async function fetchJson(win, url) {
  if (typeof win.fetch !== "function") throw new Error("fetch indisponible");
  const response = await win.fetch(url);
  if (!response || !response.ok) throw new Error("http " + (response && response.status));
  return response.json();
}

/** Asks Open-Meteo for the city's weather as `{ icon, temp, title, city }`; rejects when no usable answer comes. */
async function weatherFromOpenMeteo(win, city) {
  const geo = await fetchJson(win, GEOCODING_URL + "?name=" + encodeQuery(city) + "&count=1&language=en&format=json");
  const place = geo && Array.isArray(geo.results) ? geo.results[0] : null;
  if (!place || typeof place !== "object") throw new Error("lieu introuvable");
  const lat = Number(place.latitude);
  const lon = Number(place.longitude);
  if (place.latitude == null || place.longitude == null || !Number.isFinite(lat) || !Number.isFinite(lon)) {
    throw new Error("coordonnées invalides");
  }
  const forecast = await fetchJson(
    win,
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
    city: text(place.name) || city,
  };
}

/**
 * `win` gives fetch and the timers; `view` is the bar's view, which shows a
 * report `{ icon, temp, title, city }` (null when none came) and the chip itself.
 */
export function createWeather({ host, win, store, view }) {
  /** The weather city: the stored one, or Paris when absent or empty. */
  const city = () => store.city.trim() || DEFAULT_CITY;

  async function refresh() {
    if (!store.weatherEnabled) return;
    const asked = city();
    let report = null;
    try {
      report = await host.invoke("get_weather", { city: asked });
    } catch (_) {
      report = null;
    }
    if (report && text(report.icon) !== "" && text(report.temp) !== "") {
      const place = text(report.city) || asked;
      view.showWeather({ icon: report.icon, temp: report.temp, title: place + " — " + text(report.condition), city: place });
      return;
    }
    try {
      view.showWeather(await weatherFromOpenMeteo(win, asked));
    } catch (_) {
      view.showWeather(null);
    }
  }

  return {
    refresh,
    /** Shows the chip or not by the stored setting, before the bar first shows. */
    apply() {
      view.setWeatherShown(store.weatherEnabled);
    },
    start() {
      refresh();
      win.setInterval(refresh, WEATHER_INTERVAL);
    },
    setEnabled(on) {
      store.weatherEnabled = on;
      view.setWeatherShown(on);
      refresh();
    },
    setCity(value) {
      store.city = value;
      refresh();
    },
  };
}
