/* The window's own state through the host: kept on top or not, minimised, started at login. */

/** How long a bar sent away without a tray stays up so that the way back can be read. */
export const NO_TRAY_NOTICE_MS = 4000;

/**
 * `showAlwaysTop(state)` and `showAutostart(on)` show what the host reports;
 * `toast(message, ok)` tells the user, once, how a hidden bar comes back on a
 * desktop that shows no tray icon.
 */
export function createWindowState({ host, store, language, timers, toast, showAlwaysTop, showAutostart }) {
  let toldNoTray = false;
  const hide = () => host.invoke("minimize_window").catch(() => {});

  /** True only when the host says for sure that nobody shows tray icons. */
  async function noTray() {
    try {
      return (await host.invoke("tray_available")) === false;
    } catch (_) {
      return false;
    }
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
      if (!store.has("autostart")) return state.setAutostart(true);
      let on;
      try {
        on = await host.invoke("get_autostart");
      } catch (_) {
        return;
      }
      if (typeof on !== "boolean") return;
      store.autostart = on;
      showAutostart(on);
    },
    /** Stores the choice and sends it; the host's answer does not matter. */
    setAutostart(on) {
      store.autostart = on;
      return host.invoke("set_autostart", { enabled: !!on }).catch(() => {});
    },
  };
  return state;
}
