/* Weather codes of the fallback weather service. */

/** WMO weather codes of the fallback provider and the emoji shown for them. */
export const WEATHER_ICONS = Object.freeze({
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
export const WEATHER_ICON_UNKNOWN = "🌡️";

/** The emoji of a WMO weather code. */
export function weatherIcon(code) {
  if (code == null || !Object.prototype.hasOwnProperty.call(WEATHER_ICONS, code)) return WEATHER_ICON_UNKNOWN;
  return WEATHER_ICONS[code];
}
