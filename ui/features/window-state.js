/* The window's own state through the host: kept on top or not, minimised, started at login. */

/** `showAlwaysTop(state)` shows the state the host reports. */
export function createWindowState({ host, store, showAlwaysTop }) {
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
    minimize() {
      host.invoke("minimize_window").catch(() => {});
    },
    /** Sends the stored start-at-login choice; the host's answer does not matter. */
    applyAutostart() {
      return host.invoke("set_autostart", { enabled: !!store.autostart }).catch(() => {});
    },
    setAutostart(on) {
      store.autostart = on;
      return state.applyAutostart();
    },
  };
  return state;
}
