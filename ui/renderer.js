/*
 * Pellix Toolbar — the bar page, wired in one place: the store, the views
 * (each owning its part of the markup) and the features, and how they are
 * connected. In the page it starts by itself; tests import createPage and
 * give it a window of their own.
 */
import { on } from "./dom.js";
import { errorText } from "./text.js";
import { createHost } from "./host.js";
import { inputModality } from "./keyboard.js";
import { createLanguage } from "./language.js";
import { createStore } from "./store.js";
import { createBarView } from "./views/bar.js";
import { createEnginesView } from "./views/engines.js";
import { createHotkeyView } from "./views/hotkey.js";
import { createLabels } from "./views/labels.js";
import { createLauncherView } from "./views/launcher.js";
import { createPickerView } from "./views/picker.js";
import { createSearchView } from "./views/search.js";
import { createSettingsView } from "./views/settings.js";
import { createToastView } from "./views/toast.js";
import { createAppIcons, createAppLookup } from "./features/app-icons.js";
import { createAppearance } from "./features/appearance.js";
import { LOOK_EVENT, createDesktopLook } from "./features/desktop-look.js";
import { createEngines } from "./features/engines.js";
import { HOTKEY_STATE_EVENT, createHotkey } from "./features/hotkey.js";
import { createLauncher } from "./features/launcher.js";
import { createPanels } from "./features/panels.js";
import { MONITORS_EVENT, createPlacement } from "./features/placement.js";
import { createSearch } from "./features/search.js";
import { SHORTCUT_EVENT, createShortcut } from "./features/shortcut.js";
import { createStats } from "./features/stats.js";
import { createVoice } from "./features/voice.js";
import { DEFAULT_CITY, createWeather } from "./features/weather.js";
import { createWindowState } from "./features/window-state.js";
import { createAnswers } from "./providers/index.js";
import { createAppsProvider } from "./providers/apps.js";
import { createCalculatorProvider } from "./providers/calculator.js";
import { createKeywordProvider } from "./providers/keyword.js";
import { createSessionProvider } from "./providers/session.js";

/** Builds the page in `win` and connects its parts; nothing runs until `start()`. */
export function createPage(win) {
  const doc = win.document;
  const host = createHost(win);
  const store = createStore(() => win.localStorage);
  const language = createLanguage(store, doc);
  const iconOf = createAppIcons(host);
  const appLookup = createAppLookup(host);

  // Views
  const toast = createToastView(doc);
  const bar = createBarView(doc, language);
  const searchView = createSearchView(doc, language, iconOf);
  const picker = createPickerView(doc, language);
  const settings = createSettingsView(doc, language);
  const enginesView = createEnginesView(doc, language);
  const launcherView = createLauncherView(doc, language, iconOf, appLookup);
  const hotkeyView = createHotkeyView(doc, language);
  createLabels(doc, language);
  const modality = inputModality(doc);

  // Features
  const status = settings.showStatus;
  const placement = createPlacement({ host, win, bar });
  const panels = createPanels({
    placement,
    bar,
    search: searchView,
    views: { picker, settings },
    doc,
    fromKeyboard: modality.fromKeyboard,
  });
  const search = createSearch({ host, store, language, view: searchView, toast: toast.show });
  // The answers in the search list; their sections' order is the list's, not this one.
  const answers = createAnswers({
    view: searchView,
    makers: [
      createCalculatorProvider({ host, store, language, toast: toast.show }),
      createKeywordProvider({ store, language, search: search.run }),
      createSessionProvider({ host, language, toast: toast.show, timers: win }),
      createAppsProvider({ host, language, view: searchView, toast: toast.show }),
    ],
  });
  const voice = createVoice({ win, language, view: searchView, search: search.run, toast: toast.show });
  const engines = createEngines({ store, language, view: enginesView, picker, status });
  const launcher = createLauncher({ host, store, language, view: launcherView, status, toast: toast.show });
  const appearance = createAppearance({ store, root: doc.documentElement });
  // A new text scaling gives the bar a new height, as a new monitor does.
  const relayout = () => {
    searchView.dropHistory();
    placement.monitorsChanged();
  };
  const desktopLook = createDesktopLook({ host, language, appearance, root: doc.documentElement, relayout });
  const windowState = createWindowState({
    host,
    store,
    language,
    timers: win,
    toast: toast.show,
    showAlwaysTop: bar.showAlwaysTop,
    showAutostart: settings.showAutostart,
  });
  const stats = createStats({ host, timers: win, show: bar.showStats });
  const weather = createWeather({ host, win, store, view: bar });
  const hotkey = createHotkey({ host, view: hotkeyView });

  // The desktop's look and language; a change of language reaches the
  // toast on screen and the tray's texts.
  on(win, LOOK_EVENT, (e) => desktopLook.changed(e.detail));
  language.onChange(() => {
    toast.redraw();
    desktopLook.sendTrayTexts();
  });

  // Bar
  bar.bindDrag(placement.drag);
  bar.bindNudge(placement.nudge);
  bar.bindSettings(() => panels.open("settings"));
  bar.bindAlwaysTop(windowState.toggleAlwaysTop);
  bar.bindMinimize(windowState.minimize);
  // The history list's window height is given up with the list.
  on(win, MONITORS_EVENT, relayout);
  launcherView.bindOpen(launcher.open);

  // Search
  searchView.bindSearch(search.run);
  searchView.bindVoice(voice.toggle);
  searchView.bindHistoryOpen(search.showHistory);
  searchView.bindHistoryPick(search.pick);
  searchView.bindHistoryClear(search.clearHistory);
  searchView.bindHistoryLayout(placement.fitHistory);
  searchView.bindSitePicker(() => {
    picker.showCurrent(store.site);
    panels.open("picker");
  });
  searchView.bindQuery(answers.changed);
  searchView.bindAnswer(answers.activate);

  // Site picker
  picker.bindSelect((siteId) => {
    search.select(siteId);
    panels.close("picker");
  });
  picker.bindClose(() => panels.close("picker"));
  on(doc, "keydown", (e) => {
    if (e.key === "Escape") panels.closeTop();
  });

  // The global shortcut, sent by the host.
  const shortcut = createShortcut({ host, search: searchView, panels });
  on(win, SHORTCUT_EVENT, (e) => {
    // Pressed while a new one is being recorded: the user pressed the one
    // bound now, which the desktop kept from the page; nothing changes.
    if (hotkey.isRecording()) return hotkey.cancel();
    return shortcut.pressed(e.detail || {});
  });
  on(win, HOTKEY_STATE_EVENT, (e) => hotkey.changed(e.detail));

  // Settings panel
  settings.bindClose(() => panels.close("settings"));
  settings.bindCity(weather.setCity);
  settings.bindWeatherEnabled(weather.setEnabled);
  settings.bindAutostart(windowState.setAutostart);
  settings.bindLanguage(language.set);
  settings.bindTheme((theme) => {
    appearance.setTheme(theme);
    settings.showTheme(theme);
  });
  settings.bindTransparency(appearance.setTransparency);
  settings.bindForgetUsage(launcher.forgetUsage);
  hotkeyView.bindRecord(hotkey.record);
  hotkeyView.bindKey(hotkey.key);
  hotkeyView.bindInterrupt(hotkey.cancel);
  settings.bindLegalLink((url) => host.invoke("open_url", { url }).catch(() => {}));
  enginesView.bindAdd(engines.add);
  enginesView.bindDelete(engines.remove);
  enginesView.bindKeyword(engines.setKeyword);
  launcherView.bindAdd(launcher.add);
  launcherView.bindEdit(launcher.edit);
  launcherView.bindDelete(launcher.remove);

  /**
   * One start-up step: whatever it throws is written to the console and
   * the next step runs, so that one broken part (a stored value, a view)
   * never leaves the rest of the bar dead.
   */
  async function step(name, run) {
    try {
      await run();
    } catch (err) {
      try {
        win.console.error("start-up:", name, errorText(err));
      } catch (_) {
        /* an error that cannot even be shown */
      }
    }
  }

  /** The start-up sequence; resolves once the periodic refreshes are scheduled. */
  async function start() {
    await step("desktop look", () => desktopLook.load());
    await step("appearance", () => appearance.apply());
    await step("language", () => language.apply());
    await step("engines", () => engines.draw());
    await step("launcher", () => launcher.draw());
    await step("site", () => search.select(store.site));
    await step("settings", () => {
      settings.fill({
        city: store.city || DEFAULT_CITY,
        weatherEnabled: store.weatherEnabled,
        autostart: store.autostart,
        transparency: store.transparency,
        theme: store.theme,
      });
      settings.showYear(new Date().getFullYear());
    });
    await step("version", async () => {
      try {
        const config = await host.invoke("get_config");
        if (config && typeof config === "object" && config.version != null) settings.showVersion(config);
      } catch (_) {
        /* the version line keeps the panel's title */
      }
    });
    await step("weather chip", () => weather.apply());
    await step("bar mode", () => placement.setMode("bar"));
    // Placed and drawn: when no splash hands over (a start at login), the bar shows now.
    await step("ready", () => {
      host.invoke("bar_ready").catch(() => {});
    });
    await step("autostart", () => windowState.syncAutostart());
    await step("shortcut", () => hotkey.start());
    await step("statistics", () => stats.start());
    await step("weather", () => weather.start());
  }

  return { start };
}

// In the page (not when a test imports this file into Node), the bar starts at once.
if (typeof window !== "undefined") {
  createPage(window).start();
}
