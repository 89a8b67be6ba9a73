// Status widgets: the stats line, the weather chip with its Open-Meteo fallback,
// and the refresh timers.

import { test, describe, afterEach, mock } from "node:test";
import assert from "node:assert/strict";
import { startPage, viewPage, closePages, settle, fakeShell, fakeFetch, jsonResponse, change } from "./helpers/page.js";
import { WEATHER_ICONS, weatherIcon } from "../../ui/data/weather-codes.js";
import { createStats, formatStats } from "../../ui/features/stats.js";
import { createWeather } from "../../ui/features/weather.js";
import { createHost } from "../../ui/host.js";
import { createBarView } from "../../ui/views/bar.js";

afterEach(() => {
  closePages();
  mock.timers.reset();
});

describe("stats line", () => {
  const cases = [
    [{ cpuUsage: 12.5, ramUsed: 4, ramTotal: 16 }, "CPU 13% · RAM 25%"],
    [{ cpuUsage: 12.49, ramUsed: 1, ramTotal: 3 }, "CPU 12% · RAM 33%"],
    [{ cpuUsage: 0.5, ramUsed: 1, ramTotal: 8 }, "CPU 1% · RAM 13%"],
    [{ cpuUsage: 99.5, ramUsed: 16, ramTotal: 16 }, "CPU 100% · RAM 100%"],
    [{ cpuUsage: 0, ramUsed: 0, ramTotal: 16 }, "CPU 0% · RAM 0%"],
    [{ cpuUsage: 7, ramUsed: 0, ramTotal: 0 }, "CPU 7% · RAM --"],
    [{ cpuUsage: "x", ramUsed: 1, ramTotal: 2 }, "CPU -- · RAM 50%"],
    [null, "CPU -- · RAM --"],
  ];
  for (const [stats, line] of cases) {
    test(`${JSON.stringify(stats)} shows ${line}`, () => {
      assert.equal(formatStats(stats), line);
    });
  }

  test("the host's answer is shown in the bar", async () => {
    const page = await startPage({ shell: fakeShell({ get_system_stats: cases[0][0] }) });
    assert.equal(page.$("cpu-stats").textContent, cases[0][1]);
  });

  test("a failed command shows no figures until a later refresh succeeds", async () => {
    let fail = true;
    const shell = fakeShell({
      get_system_stats: () => {
        if (fail) throw "erreur";
        return { cpuUsage: 3, ramUsed: 1, ramTotal: 4, processes: 1 };
      },
    });
    const shown = [];
    const stats = createStats({ host: createHost({ __PELLIX__: shell }), show: (line) => shown.push(line) });
    await stats.refresh();
    fail = false;
    await stats.refresh();
    assert.deepEqual(shown, ["CPU -- · RAM --", "CPU 3% · RAM 25%"]);
  });
});

describe("weather from the host", () => {
  test("icon, temperature with a degree sign and a tooltip of place and condition", async () => {
    const page = await startPage({ store: { "pb-city": "Lyon" }, shell: fakeShell({ get_weather: { temp: "-3", condition: "Neige", city: "Lyon, France", icon: "🌨️" } }) });
    assert.deepEqual(page.shell.argsOf("get_weather"), [{ city: "Lyon" }]);
    assert.equal(page.$("weather-icon").textContent, "🌨️");
    assert.equal(page.$("weather-temp").textContent, "-3°");
    assert.equal(page.$("weather").title, "Lyon, France — Neige");
  });

  test("an answer without a place or condition uses the asked city and nothing", async () => {
    const page = await startPage({ shell: fakeShell({ get_weather: { temp: "20", condition: "", city: "", icon: "☀️" } }) });
    assert.equal(page.$("weather").title, "Paris — ");
  });

  test("an empty stored city asks for Paris", async () => {
    const page = await startPage({ store: { "pb-city": "" } });
    assert.deepEqual(page.shell.argsOf("get_weather"), [{ city: "Paris" }]);
  });
});

/** The weather feature alone, drawing into the bar view of a page that is not started. */
function weatherChip(options) {
  const page = viewPage(options);
  const host = createHost(page.window);
  page.weather = createWeather({ host, win: page.window, store: page.settings, view: createBarView(page.document, page.language) });
  return page;
}

describe("weather fallback", () => {
  const GEO = "https://geocoding-api.open-meteo.com/v1/search";
  const FORECAST = "https://api.open-meteo.com/v1/forecast";

  /** A fetch that answers geocoding and forecast requests from two bodies (or errors). */
  function openMeteo({ geo, forecast }) {
    return fakeFetch((url) => {
      if (url.startsWith(GEO)) return typeof geo === "function" ? geo(url) : geo;
      if (url.startsWith(FORECAST)) return typeof forecast === "function" ? forecast(url) : forecast;
      return new TypeError("unexpected " + url);
    });
  }

  const hostFails = () =>
    fakeShell({
      get_weather: () => {
        throw "réseau: timeout";
      },
    });
  const place = { results: [{ name: "Saint-Étienne", latitude: 45.43389, longitude: 4.39 }] };

  test("after a host failure: geocoding, then forecast, with the keys in order", async () => {
    const fetch = openMeteo({ geo: jsonResponse(place), forecast: jsonResponse({ current: { temperature_2m: 21.5, weather_code: 3 } }) });
    const page = await startPage({ shell: hostFails(), fetch, store: { "pb-city": "Saint-Étienne" } });
    assert.deepEqual(fetch.urls, [
      `${GEO}?name=Saint-%C3%89tienne&count=1&language=en&format=json`,
      `${FORECAST}?latitude=45.43389&longitude=4.39&current=temperature_2m,weather_code&timezone=auto&forecast_days=1`,
    ]);
    assert.equal(page.$("weather-icon").textContent, "☁️");
    assert.equal(page.$("weather-temp").textContent, "22°");
    assert.equal(page.$("weather").title, "Saint-Étienne — 3");
  });

  test("a host answer with an empty temperature or icon also falls back", async () => {
    for (const answer of [{ temp: "", condition: "x", city: "Paris", icon: "☀️" }, { temp: "5", condition: "x", city: "Paris", icon: "" }]) {
      const fetch = openMeteo({ geo: jsonResponse(place), forecast: jsonResponse({ current: { temperature_2m: 1, weather_code: 0 } }) });
      const page = await startPage({ shell: fakeShell({ get_weather: answer }), fetch });
      assert.equal(fetch.urls.length, 2);
      assert.equal(page.$("weather-temp").textContent, "1°");
      assert.equal(page.$("weather-icon").textContent, "☀️");
    }
  });

  const temps = [
    [-2.5, "-2°"],
    [-0.4, "0°"],
    [-0.5, "0°"],
    [2.5, "3°"],
    [-7.6, "-8°"],
  ];
  for (const [temperature, shown] of temps) {
    test(`a fallback temperature of ${temperature} shows ${shown}`, async () => {
      const fetch = openMeteo({ geo: jsonResponse(place), forecast: jsonResponse({ current: { temperature_2m: temperature, weather_code: 0 } }) });
      const page = await startPage({ shell: hostFails(), fetch });
      assert.equal(page.$("weather-temp").textContent, shown);
    });
  }

  test("a code missing from the table shows the thermometer; no code leaves the tooltip without one", async () => {
    const fetch = openMeteo({ geo: jsonResponse(place), forecast: jsonResponse({ current: { temperature_2m: 10, weather_code: 87 } }) });
    const page = await startPage({ shell: hostFails(), fetch });
    assert.equal(page.$("weather-icon").textContent, "🌡️");
    assert.equal(page.$("weather").title, "Saint-Étienne — 87");

    const fetch2 = openMeteo({ geo: jsonResponse(place), forecast: jsonResponse({ current: { temperature_2m: 10 } }) });
    const page2 = await startPage({ shell: hostFails(), fetch: fetch2 });
    assert.equal(page2.$("weather-icon").textContent, "🌡️");
    assert.equal(page2.$("weather").title, "Saint-Étienne — ");
  });

  test("coordinates are written as plain decimals", async () => {
    const tiny = { results: [{ name: "Null Island", latitude: 1e-7, longitude: -0.000001 }] };
    const fetch = openMeteo({ geo: jsonResponse(tiny), forecast: jsonResponse({ current: { temperature_2m: 28, weather_code: 1 } }) });
    await startPage({ shell: hostFails(), fetch });
    assert.match(fetch.urls[1], /\?latitude=0\.0000001&longitude=-0\.000001&/);
  });

  // Each way the fallback can fail leaves "--°" with the previous icon and tooltip.
  const failures = [
    ["no results", { geo: jsonResponse({}) }],
    ["empty results", { geo: jsonResponse({ results: [] }) }],
    ["geocoding network error", { geo: new TypeError("offline") }],
    ["geocoding not JSON", { geo: jsonResponse("<html>") }],
    ["geocoding HTTP 500", { geo: jsonResponse({ error: true }, 500) }],
    ["place without coordinates", { geo: jsonResponse({ results: [{ name: "X" }] }) }],
    ["forecast network error", { geo: jsonResponse(place), forecast: new TypeError("offline") }],
    ["forecast without current", { geo: jsonResponse(place), forecast: jsonResponse({ hourly: {} }) }],
    ["forecast without temperature", { geo: jsonResponse(place), forecast: jsonResponse({ current: { weather_code: 2 } }) }],
  ];
  for (const [name, bodies] of failures) {
    test(`${name}: "--°" and the previous icon and tooltip`, async () => {
      let fallbackBodies = null;
      const fetch = fakeFetch((url) => {
        if (!fallbackBodies) return new TypeError("not yet");
        return url.startsWith(GEO) ? fallbackBodies.geo : fallbackBodies.forecast;
      });
      let hostOk = true;
      const shell = fakeShell({
        get_weather: () => {
          if (hostOk) return { temp: "9", condition: "Pluie", city: "Brest", icon: "🌧️" };
          throw "http 503";
        },
      });
      const page = weatherChip({ shell, fetch });
      await page.weather.refresh();
      assert.equal(page.$("weather-temp").textContent, "9°");
      hostOk = false;
      fallbackBodies = bodies;
      await page.weather.refresh();
      assert.equal(page.$("weather-temp").textContent, "--°");
      assert.equal(page.$("weather-icon").textContent, "🌧️");
      assert.equal(page.$("weather").title, "Brest — Pluie");
      assert.deepEqual(page.errors, []);
    });
  }
});

test("every weather code of the table has its icon", () => {
  const table = [
    [[0], "☀️"],
    [[1], "🌤️"],
    [[2], "⛅"],
    [[3], "☁️"],
    [[45, 48], "🌫️"],
    [[51, 53, 80], "🌦️"],
    [[55, 56, 57, 61, 63, 65, 66, 67, 81], "🌧️"],
    [[71, 73, 85], "🌨️"],
    [[75, 77, 86], "❄️"],
    [[82, 95, 96, 99], "⛈️"],
  ];
  const expected = {};
  for (const [codes, icon] of table) for (const c of codes) expected[c] = icon;
  assert.deepEqual({ ...WEATHER_ICONS }, expected);
  for (const [code, icon] of Object.entries(expected)) assert.equal(weatherIcon(Number(code)), icon);
  for (const other of [4, 87, -1, null, undefined, "abc", "constructor"]) assert.equal(weatherIcon(other), "🌡️");
  assert.equal(weatherIcon(0), "\u2600\uFE0F");
  assert.equal(weatherIcon(2), "\u26C5");
});

describe("weather switch and city", () => {
  test("switched off: no request of either kind, at start-up or by the timer", async () => {
    mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
    const fetch = fakeFetch(() => new TypeError("offline"));
    const page = await startPage({ store: { "pb-weather-enabled": "off" }, fetch });
    advance(900000 * 2, 5000);
    await settle();
    assert.deepEqual(page.shell.argsOf("get_weather"), []);
    assert.deepEqual(fetch.urls, []);
    assert.ok(page.$("weather").classList.contains("hidden"));
  });

  test("switching off hides the chip at once; on shows it and refreshes at once", async () => {
    const page = await startPage();
    const sw = page.$("weather-enable");
    change(page.window, sw, false);
    assert.ok(page.$("weather").classList.contains("hidden"));
    assert.equal(page.store.getItem("pb-weather-enabled"), "off");
    change(page.window, page.$("weather-city"), "Lyon"); // a change that refreshes when switched on
    await settle();
    assert.equal(page.shell.argsOf("get_weather").length, 1, "only the start-up request");

    change(page.window, sw, true);
    await settle();
    assert.ok(!page.$("weather").classList.contains("hidden"));
    assert.equal(page.store.getItem("pb-weather-enabled"), "on");
    assert.equal(page.shell.argsOf("get_weather").length, 2);
  });

  test("a changed city is stored trimmed and refreshed; an emptied one means Paris", async () => {
    const page = await startPage();
    change(page.window, page.$("weather-city"), "  Nantes ");
    await settle();
    assert.equal(page.store.getItem("pb-city"), "Nantes");
    change(page.window, page.$("weather-city"), "");
    await settle();
    assert.equal(page.store.getItem("pb-city"), "");
    assert.deepEqual(page.shell.argsOf("get_weather").map((a) => a.city), ["Paris", "Nantes", "Paris"]);
  });
});

/**
 * Advances fake time in steps: jsdom re-arms an interval from inside its own
 * callback, so one big tick would fire each interval only once.
 */
function advance(ms, step = 1000) {
  for (let done = 0; done < ms; done += step) mock.timers.tick(Math.min(step, ms - done));
}

describe("refresh timers", () => {
  test("stats every 5000 ms and weather every 900000 ms, for the life of the page", async () => {
    mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
    const page = await startPage();
    const count = (cmd) => page.shell.argsOf(cmd).length;
    assert.deepEqual([count("get_system_stats"), count("get_weather")], [1, 1]);
    mock.timers.tick(4999);
    assert.equal(count("get_system_stats"), 1);
    mock.timers.tick(1);
    assert.equal(count("get_system_stats"), 2);
    advance(900000 - 5000);
    await settle();
    assert.deepEqual([count("get_system_stats"), count("get_weather")], [181, 2]);
    advance(900000);
    assert.equal(count("get_weather"), 3);
  });

  test("a new line goes into the same text node, and an unchanged one is not written", async () => {
    mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
    const answers = [
      { cpuUsage: 3, ramUsed: 1, ramTotal: 4 },
      { cpuUsage: 12, ramUsed: 1, ramTotal: 4 },
      { cpuUsage: 12.4, ramUsed: 1, ramTotal: 4 },
    ];
    const shell = fakeShell({ get_system_stats: () => answers.shift() });
    const page = await startPage({ shell });
    const line = page.$("cpu-stats");
    const node = line.firstChild;
    assert.equal(line.textContent, "CPU 3% · RAM 25%");
    const changes = [];
    new page.window.MutationObserver((records) => changes.push(...records)).observe(line, {
      childList: true,
      characterData: true,
      subtree: true,
    });
    advance(5000);
    await settle();
    assert.equal(line.textContent, "CPU 12% · RAM 25%");
    assert.equal(line.firstChild, node, "the text node is kept");
    assert.equal(line.childNodes.length, 1);
    advance(5000);
    await settle();
    assert.equal(line.textContent, "CPU 12% · RAM 25%");
    await settle();
    assert.deepEqual(changes.map((c) => c.type), ["characterData"], "one change, for the line that differed");
  });

  test("a timer fires even while the previous refresh is still waiting", async () => {
    mock.timers.enable({ apis: ["setTimeout", "setInterval"] });
    const pending = [];
    const shell = fakeShell({ get_system_stats: () => new Promise((resolve) => pending.push(resolve)) });
    const page = await startPage({ shell });
    advance(10000);
    assert.equal(pending.length, 3);
    // The last answer to arrive is the one shown.
    pending[2]({ cpuUsage: 30, ramUsed: 1, ramTotal: 2 });
    await settle();
    pending[0]({ cpuUsage: 10, ramUsed: 1, ramTotal: 2 });
    await settle();
    assert.equal(page.$("cpu-stats").textContent, "CPU 10% · RAM 50%");
  });
});
