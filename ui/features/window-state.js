/* The window's own state through the host: kept on top or not, minimised, started at login. */
import { errorText } from "../text.js";

/** How long a bar sent away without a tray stays up so that the way back can be read. */
export const NO_TRAY_NOTICE_MS = 4000;

/**
 * `showAlwaysTop(state)` and `showAutostart(on)` show what the host reports;
 * `toast(message, ok)` tells the user, once, how a hidden bar comes back on a
 * desktop that shows no tray icon, and why start at login could not change.
 */
export function createWindowState({ host, store, language, timers, toast, showAlwaysTop, showAutostart }) {
  let toldNoTray = false;
  let autostartAsks = 0; // number of the newest change of start at login
  const hide = () => host.invoke("minimize_window").catch(() => {});

  /** True only when the host says for sure that nobody shows tray icons. */
  async function noTray() {
    try {
      return (await host.invoke("tray_available")) === false;
    } catch (_) {
      return false;
    }
  }

  /** What the desktop will do at login, or null when the host cannot tell. */
  async function desktopAutostart() {
    try {
      const on = await host.invoke("get_autostart");
      return typeof on === "boolean" ? on : null;
    } catch (_) {
      return null;
    }
  }

  /**
   * Asks the host to start the bar at login or not. Only what the host did is
   * stored and shown: after a refusal, the state the desktop reports, or the
   * one before when it cannot tell. `tell` says why in a toast.
   */
  async function changeAutostart(on, tell) {
    const number = ++autostartAsks;
    // Unknown before a first start's request: nothing starts the bar at login yet.
    const before = store.has("autostart") ? store.autostart : false;
    let reason = null;
    try {
      await host.invoke("set_autostart", { enabled: on });
    } catch (err) {
      reason = errorText(err, language);
    }
    // A newer change is on its way and settles the switch itself.
    if (number !== autostartAsks) return;
    if (reason === null) {
      store.autostart = on;
      showAutostart(on);
      return;
    }
    if (tell) toast(language.t("startup.failed").replace("{reason}", () => reason), false);
    const actual = await desktopAutostart();
    if (number !== autostartAsks) return;
    if (actual !== null) store.autostart = actual;
    showAutostart(actual !== null ? actual : before);
  }

  const state = {
    /** Asks the host to flip always-on-top; anything but a yes or no from it changes nothing. */
    async toggleAlwaysTop() {
      let answer;
      try {
        answer = await host.invoke("toggle_always_on_top");
      } catch (_) {
        return;
      }
      if (typeof answer === "boolean") showAlwaysTop(answer);
    },
    async minimize() {
      if (!toldNoTray && (await noTray())) {
        toldNoTray = true;
        toast(language.t("tray.missing"), true);
        timers.setTimeout(hide, NO_TRAY_NOTICE_MS);
        return;
      }
      hide();
    },
    /**
     * At start: a first start turns start at login on; later starts show what
     * the desktop will really do, which the user may have changed in the
     * desktop's own settings.
     */
    async syncAutostart() {
      // The user asked for nothing yet: a refusal shows in the switch, not in a toast.
      if (!store.has("autostart")) return changeAutostart(true, false);
      const on = await desktopAutostart();
      if (on === null) return;
      store.autostart = on;
      showAutostart(on);
    },
    /** The user's flip of the switch. */
    setAutostart(on) {
      return changeAutostart(!!on, true);
    },
  };
  return state;
}
